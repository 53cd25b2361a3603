# The headers that nearly every file parses again, precompiled once for the whole tree: one header for the
# libraries and programs, one with GoogleTest and GoogleMock for the tests. Only standard and test library
# headers belong here; a header of ours would rebuild every file each time it changes. Every target reuses
# one of the two, so a new library or test program costs no precompiling of its own.
set(SARVIK_PCH_HEADERS
  <algorithm> <chrono> <cmath> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <string_view> <unordered_map> <utility> <vector>)

# The precompiled header is only valid for files compiled with the same macros and options; SDL's and the
# thread library's _REENTRANT and the -pthread that GLib's and others' flags bring are therefore given
# everywhere (they change nothing in today's glibc; clang refuses a header precompiled without -pthread).
add_compile_definitions(_REENTRANT)
add_compile_options(-pthread)

function(sarvik_pch_target name)
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The precompiled headers' own translation unit.\n")
  endif()
  add_library(${name} STATIC ${source})
  target_precompile_headers(${name} PRIVATE ${ARGN})
  # clang stamps a precompiled header with the times of the files it read and refuses it once they differ;
  # a header the compiler cache hands back to a new tree carries the old tree's times, so it goes unstamped
  # (the cache and ninja already key it on the files' contents).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

if(SARVIK_PCH AND NOT SARVIK_FUZZ)
  sarvik_pch_target(SarvikPch ${SARVIK_PCH_HEADERS})
  sarvik_pch_target(SarvikTestPch ${SARVIK_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  target_link_libraries(SarvikTestPch PRIVATE GTest::gmock)
endif()

# sarvik_precompile(<target> [TEST]): the target's files see the shared headers precompiled.
function(sarvik_precompile target)
  if(NOT SARVIK_PCH OR SARVIK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  # C sources (generated protobuf-c code) are compiled without it, each on its own.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.c$")
  if(sources)
    set_source_files_properties(${sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(ARG_TEST)
    target_precompile_headers(${target} REUSE_FROM SarvikTestPch)
  else()
    target_precompile_headers(${target} REUSE_FROM SarvikPch)
  endif()
endfunction()
