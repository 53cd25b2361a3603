# sarvik_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# One static library per folder. Headers are included by their path from the repository root:
# #include "Platform/Foundation/RunLoop.h".
function(sarvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  sarvik_precompile(${name})
  # Library files are compiled in batches too, since each of them parses much the same headers of ours: a name
  # at file scope, even in an anonymous namespace, must not repeat one of another file of the same library.
  if(SARVIK_UNITY_LIBRARIES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# sarvik_test(<name> SOURCES ... DEPENDS ...)
# One GoogleTest program per tested folder; every TEST becomes a CTest case. Its files are compiled in batches
# (SARVIK_UNITY_TESTS), so a name at file scope, even in an anonymous namespace, must not repeat one of another
# file of the same program. Tests find their fixtures
# through SARVIK_SOURCE_DIR and write only below SARVIK_TEST_TMP.
function(sarvik_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/TestEnvironment.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE SARVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             SARVIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  sarvik_precompile(${name} TEST)
  # A test program starts once per test: a position-independent sanitised program would spend most of its
  # start relocating millions of addresses in its own data.
  target_link_options(${name} PRIVATE -no-pie)
  # Test files are compiled eight at a time: most of a test file's compile time goes into the GoogleTest and
  # standard templates it instantiates, which a batch instantiates once.
  if(SARVIK_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A batch includes its files, so the compiler takes a fixture in an anonymous namespace for one declared
    # in a header and warns about every test derived from it.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "SARVIK_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
endfunction()
