function(vantorel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# vantorel_expose_headers(<target> <folder> [EXCLUDE <entry>...]): makes the
# headers of src/<folder> reachable as "<folder>/File.h" to the target and to
# whatever links it, and no other part of src/. Each target gets an include
# root of its own in the build folder, holding a link to its folder (or, with
# EXCLUDE, links to the folder's entries but the excluded ones), so a file can
# only include the headers of the libraries its library links.
function(vantorel_expose_headers target folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set(_root "${CMAKE_BINARY_DIR}/layer-headers/${target}")
  set(_source "${CMAKE_SOURCE_DIR}/src/${folder}")
  set(_dest "${_root}/${folder}")
  # A build folder made when the layout differed may hold a link where a
  # folder of links is wanted, or the other way round. Writing links through
  # the old link would replace the sources themselves, so it goes first.
  if(IS_SYMLINK "${_dest}")
    file(REMOVE "${_dest}")
  elseif(IS_DIRECTORY "${_dest}" AND NOT ARG_EXCLUDE)
    file(GLOB _old LIST_DIRECTORIES true "${_dest}/*")
    foreach(_entry IN LISTS _old)
      if(IS_SYMLINK "${_entry}")
        file(REMOVE "${_entry}")
      endif()
    endforeach()
    file(REMOVE "${_dest}")
    if(IS_DIRECTORY "${_dest}")
      execute_process(COMMAND rmdir "${_dest}")
    endif()
  endif()
  if(ARG_EXCLUDE)
    file(MAKE_DIRECTORY "${_dest}")
    file(GLOB _entries LIST_DIRECTORIES true RELATIVE "${_source}" CONFIGURE_DEPENDS "${_source}/*")
    foreach(_entry IN LISTS _entries)
      if(NOT _entry IN_LIST ARG_EXCLUDE)
        file(CREATE_LINK "${_source}/${_entry}" "${_dest}/${_entry}" SYMBOLIC)
      endif()
    endforeach()
  else()
    get_filename_component(_parent "${_dest}" DIRECTORY)
    file(MAKE_DIRECTORY "${_parent}")
    file(CREATE_LINK "${_source}" "${_dest}" SYMBOLIC)
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${_root}")
  else()
    target_include_directories(${target} PUBLIC "${_root}")
  endif()
endfunction()

# vantorel_subsystem(<layer> [DEPS <library>...] [EXCLUDE <subfolder>...]
#                    [WIDGETS_SUBFOLDER <subfolder>] [PARTS <subfolder>...]):
# one static library per layer folder, from every .cpp in it and in its
# units/ and formats/ folders (the processing units and the LUT file formats
# keep a folder of their own) and in the PARTS subfolders. DEPS names
# the lower layers whose headers the layer includes, and nothing more (the
# layering test checks both ways). Other subfolders are not part of the
# library, except the one named by WIDGETS_SUBFOLDER, whose files may use Qt
# Widgets; EXCLUDE keeps a subfolder's headers out of the layer's include root
# (a library of its own).
function(vantorel_subsystem name)
  cmake_parse_arguments(ARG "" "WIDGETS_SUBFOLDER" "DEPS;EXCLUDE;PARTS" ${ARGN})
  set(_folders "${CMAKE_SOURCE_DIR}/src/${name}" "${CMAKE_SOURCE_DIR}/src/${name}/units"
    "${CMAKE_SOURCE_DIR}/src/${name}/formats")
  foreach(_part IN LISTS ARG_PARTS)
    list(APPEND _folders "${CMAKE_SOURCE_DIR}/src/${name}/${_part}")
  endforeach()
  set(_source_globs)
  set(_header_globs)
  foreach(_folder IN LISTS _folders)
    list(APPEND _source_globs "${_folder}/*.cpp")
    list(APPEND _header_globs "${_folder}/*.h")
  endforeach()
  file(GLOB _sources CONFIGURE_DEPENDS ${_source_globs})
  # A program's entry (src/app/main.cpp) is built into the program, not the layer.
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  # The headers are listed too, so that moc sees a Q_OBJECT added to one of
  # them after the build folder was made.
  file(GLOB _headers CONFIGURE_DEPENDS ${_header_globs})
  set(_widgets_sources)
  if(ARG_WIDGETS_SUBFOLDER)
    file(GLOB _widgets_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${name}/${ARG_WIDGETS_SUBFOLDER}/*.cpp"
      "${CMAKE_SOURCE_DIR}/src/${name}/${ARG_WIDGETS_SUBFOLDER}/*.h")
  endif()
  if(NOT _sources AND NOT _widgets_sources)
    # A layer without code yet: what links it still gets its dependencies.
    add_library(vantorel_${name} INTERFACE)
    target_link_libraries(vantorel_${name} INTERFACE ${ARG_DEPS})
  else()
    add_library(vantorel_${name} STATIC ${_sources} ${_headers} ${_widgets_sources})
    target_link_libraries(vantorel_${name} PUBLIC ${ARG_DEPS})
    if(_widgets_sources)
      target_link_libraries(vantorel_${name} PUBLIC Qt6::Widgets)
    endif()
    set_target_properties(vantorel_${name} PROPERTIES AUTOMOC ON)
    vantorel_warnings(vantorel_${name})
  endif()
  if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/src/${name}")
    vantorel_expose_headers(vantorel_${name} ${name} EXCLUDE ${ARG_EXCLUDE})
  endif()
endfunction()

# vantorel_subsystem_tests(<name> [FOLDER <tests subfolder>] [DEPS <library>...]
#                          [TIMEOUT <seconds>]):
# one GoogleTest executable test_<name> from tests/<folder>/*.cpp and
# tests/<folder>/units/*.cpp and formats/*.cpp (folder defaults to the name), linked to
# vantorel_<name>. TIMEOUT ends a test that
# hangs (the fault some tests look for is a deadlock). EXCLUDE names the
# tests (a GoogleTest filter) that need a screen of their own, which are run
# by entries of their own, not by the discovered ones.
function(vantorel_subsystem_tests name)
  cmake_parse_arguments(ARG "" "FOLDER;TIMEOUT;EXCLUDE" "DEPS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${ARG_FOLDER}/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/${ARG_FOLDER}/units/*.cpp" "${CMAKE_SOURCE_DIR}/tests/${ARG_FOLDER}/formats/*.cpp")
  if(NOT _sources)
    return()
  endif()
  add_executable(test_${name} ${_sources})
  target_link_libraries(test_${name} PRIVATE vantorel_${name} vantorel_testsupport ${ARG_DEPS})
  set_target_properties(test_${name} PROPERTIES AUTOMOC ON)
  vantorel_warnings(test_${name})
  set(_properties)
  if(ARG_TIMEOUT)
    list(APPEND _properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  # Last: the test discovery splits this value at its ";" and would swallow
  # what follows (TestMain sets both variables anyway).
  list(APPEND _properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=default.warning=false")
  set(_filter)
  if(ARG_EXCLUDE)
    set(_filter TEST_FILTER "-${ARG_EXCLUDE}")
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 ${_filter} PROPERTIES ${_properties})
endfunction()
