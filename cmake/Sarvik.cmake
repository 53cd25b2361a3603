include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# sarvik_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# One static library per folder. Headers are included by their path from the repository root:
# #include "Platform/Foundation/RunLoop.h". What the library may link and include is its row of the layer table
# (cmake/Layers.cmake).
function(sarvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  sarvik_layer_reach(${name} reach)
  add_library(${name} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES SARVIK_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY SARVIK_LIBRARIES ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  sarvik_precompile(${name})
  # Library files are compiled in batches too, since each of them parses much the same headers of ours: a name
  # at file scope, even in an anonymous namespace, must not repeat one of another file of the same library.
  if(SARVIK_UNITY_LIBRARIES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SARVIK_LIBRARY_BATCH})
  endif()
endfunction()

# sarvik_tool_batches(<target>): a build-time or test-time program of tools/ compiled as the libraries are, its
# files in batches that parse the shared headers once (the same rule on names at file scope holds).
function(sarvik_tool_batches target)
  sarvik_precompile(${target})
  if(SARVIK_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# sarvik_test(<name> SOURCES ... DEPENDS ...)
# One GoogleTest program per tested folder; CTest runs it once per test suite (--gtest_filter=Suite.*), as the
# case <program>/<Suite>, so the tests of a suite share one process and must leave nothing behind for the next
# one. Its files are compiled in batches (SARVIK_UNITY_TESTS), so a name at file scope, even in an anonymous
# namespace, must not repeat one of another file of the same program. Tests find their fixtures through
# SARVIK_SOURCE_DIR and write only below SARVIK_TEST_TMP.
# COST_PER_TEST weighs a program's tests against the others' when CTest orders a fresh tree (default 1).
function(sarvik_test name)
  cmake_parse_arguments(ARG "" "COST_PER_TEST" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_COST_PER_TEST)
    set(ARG_COST_PER_TEST 1)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/TestEnvironment.cpp
                         ${PROJECT_SOURCE_DIR}/tests/LeakSuppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE SARVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             SARVIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  sarvik_precompile(${name} TEST)
  # A test program starts once per test suite: a position-independent sanitised program would spend most of its
  # start relocating millions of addresses in its own data.
  target_link_options(${name} PRIVATE -no-pie)
  # Test files are compiled sixteen at a time: most of a test file's compile time goes into the GoogleTest and
  # standard templates it instantiates, which a batch instantiates once (sixteen build the tests about a tenth
  # faster than eight).
  if(SARVIK_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # A batch includes its files, so GCC takes a fixture in an anonymous namespace for one declared in a
    # header and warns about every test derived from it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # One CTest entry per test suite, <program>/<Suite>, written after each link by cmake/SarvikTestSuites.cmake.
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(
    TARGET ${name} POST_BUILD
    BYPRODUCTS "${suites_file}"
    COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${name}>" -D "NAME=${name}"
            -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "TIMEOUT=1200"
            -D "COST_PER_TEST=${ARG_COST_PER_TEST}"
            -D "ENVIRONMENT=SARVIK_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp" -D "OUTPUT=${suites_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/SarvikTestSuites.cmake"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
       "if(EXISTS \"${suites_file}\")\n"
       "  include(\"${suites_file}\")\n"
       "else()\n"
       "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# sarvik_program(<target>)
# A program that users or the benchmarks run: in optimised trees its heap is mimalloc's, which replaces malloc,
# free and operator new for the whole process (every library it loads included) from its start.
# SARVIK_HEAP_MIMALLOC tells the program's own code which allocator it runs on.
function(sarvik_program target)
  if(SARVIK_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/LeakSuppressions.cpp)
  endif()
  if(MIMALLOC_LIBRARY)
    # The heap's set-up is compiled once for every program of the tree (the benchmarks are some thirty).
    if(NOT TARGET SarvikProgramHeap)
      add_library(SarvikProgramHeap OBJECT ${PROJECT_SOURCE_DIR}/Platform/Foundation/ProgramHeap.cpp)
      target_include_directories(SarvikProgramHeap PRIVATE ${PROJECT_SOURCE_DIR})
    endif()
    # The C and C++ runtime follow the heap at the head of the loader's search order: most of the thousands
    # of symbols each start binds are theirs, and each lookup checks every library ahead of the one that
    # defines it (they were behind twenty others). No library of the program defines a symbol of theirs, so
    # every symbol binds as before; the heap stays first, in front of the C library's malloc.
    target_link_libraries(${target} PRIVATE SarvikProgramHeap ${MIMALLOC_LIBRARY} -lstdc++ -l:libm.so.6 -lgcc_s -l:libc.so.6)
    target_compile_definitions(${target} PRIVATE SARVIK_HEAP_MIMALLOC=1)
  endif()
endfunction()

# sarvik_pixel_sources(<file> ...): files of the current folder whose loops run over every pixel (blurs, PNG rows,
# blending). The unoptimised trees compile them optimised, still instrumented by the sanitisers: at -O0 they took
# about half of a screen test's time. They are compiled on their own, without the precompiled header, whose
# optimisation setting would differ.
function(sarvik_pixel_sources)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-O2" SKIP_PRECOMPILE_HEADERS ON
                                                   SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
