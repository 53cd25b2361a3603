# The headers that nearly every file parses again: precompiled once per target. Only standard and test library
# headers belong here; a header of ours would rebuild every file of the target each time it changes.
set(SARVIK_PCH_HEADERS
  <algorithm> <chrono> <cmath> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <string_view> <unordered_map> <utility> <vector>)
set(SARVIK_TEST_PCH_HEADERS ${SARVIK_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# sarvik_precompile(<target> [TEST]): the target's files see the shared headers precompiled.
function(sarvik_precompile target)
  if(NOT SARVIK_PCH OR SARVIK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  set(headers ${SARVIK_PCH_HEADERS})
  if(ARG_TEST)
    set(headers ${SARVIK_TEST_PCH_HEADERS})
  endif()
  # C sources of a target (generated protobuf-c code) get no precompiled header.
  foreach(header IN LISTS headers)
    string(REPLACE ">" "$<ANGLE-R>" header "${header}")
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
endfunction()
