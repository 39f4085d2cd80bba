function(vantorel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# One static library per subsystem folder, from every .cpp in it and in its
# units/ folder (the processing units keep a folder of their own).
function(vantorel_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${name}/*.cpp" "${CMAKE_SOURCE_DIR}/src/${name}/units/*.cpp")
  if(NOT _sources)
    # Keep the layer chain intact for folders that have no code yet.
    add_library(vantorel_${name} INTERFACE)
    target_link_libraries(vantorel_${name} INTERFACE ${ARG_DEPS})
    target_include_directories(vantorel_${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    return()
  endif()
  add_library(vantorel_${name} STATIC ${_sources})
  target_include_directories(vantorel_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(vantorel_${name} PUBLIC ${ARG_DEPS})
  set_target_properties(vantorel_${name} PROPERTIES AUTOMOC ON)
  vantorel_warnings(vantorel_${name})
endfunction()

# One GoogleTest executable per subsystem test folder.
function(vantorel_subsystem_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp" "${CMAKE_SOURCE_DIR}/tests/${name}/units/*.cpp")
  if(NOT _sources)
    return()
  endif()
  add_executable(test_${name} ${_sources})
  target_link_libraries(test_${name} PRIVATE vantorel_${name} vantorel_testsupport ${ARG_DEPS})
  set_target_properties(test_${name} PROPERTIES AUTOMOC ON)
  vantorel_warnings(test_${name})
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=default.warning=false")
endfunction()
