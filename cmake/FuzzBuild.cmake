# Shared set-up of the stand-alone libFuzzer builds under tests/*/fuzz*.
# Each of them builds the library layers below its fuzzer again with the
# fuzzer, address and undefined-behaviour instrumentation, so that a fault
# deep in a reader is caught where it happens. Needs clang.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz build needs clang (libFuzzer)")
endif()

set(_fuzz_flags "-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g")
set(CMAKE_C_FLAGS "${CMAKE_C_FLAGS} ${_fuzz_flags}")
set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} ${_fuzz_flags}")
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
get_filename_component(VANTOREL_FUZZ_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)

# vantorel_fuzz_core(<name> <source>...): the instrumented library layers.
function(vantorel_fuzz_core name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC "${VANTOREL_FUZZ_ROOT}/src")
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui PkgConfig::LCMS2 Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# vantorel_fuzz_target(<target> <source> <core> [<include dir>...]): one fuzzer.
function(vantorel_fuzz_target target source core)
  add_executable(${target} ${source})
  target_include_directories(${target} PRIVATE "${VANTOREL_FUZZ_ROOT}/tests" ${ARGN})
  target_link_libraries(${target} PRIVATE ${core})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
