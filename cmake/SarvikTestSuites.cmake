# cmake -P cmake/SarvikTestSuites.cmake with PROGRAM, NAME, WORKING_DIR, ENVIRONMENT, TIMEOUT, COST_PER_TEST and
# OUTPUT set:
# lists the tests of the GoogleTest program and writes the CTest file that runs it once per test suite
# (--gtest_filter=Suite.*), as the test NAME/Suite. Run after each link of the program (see sarvik_test).
#
# A process per suite rather than per test: a sanitised test program takes a good tenth of a second to start,
# which over the whole suite costs minutes of the CI budget. GoogleTest's output names every failing test.
foreach(variable PROGRAM NAME WORKING_DIR TIMEOUT COST_PER_TEST OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "SarvikTestSuites.cmake needs ${variable}")
  endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                TIMEOUT 60
                RESULT_VARIABLE result
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# The listing: a suite a line ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), then its tests indented by two
# spaces ("  Test" or "  Test/1  # GetParam() = ..."). Other lines (gtest_main's greeting) are neither.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      set(suite "")
    else()
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)( +#.*)?$")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endif()
endforeach()

set(content "# Written by cmake/SarvikTestSuites.cmake from ${PROGRAM} --gtest_list_tests\n")
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0)
    continue()
  endif()
  set(test "${NAME}/${suite}")
  # CTest starts the costliest tests first when it has no timings of its own yet (a fresh tree): the number
  # of tests, weighed by the program's COST_PER_TEST, stands in for a suite's time, so that two cores do not
  # end on one long suite.
  math(EXPR cost "${count_${suite}} * ${COST_PER_TEST}")
  string(APPEND content
    "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " TIMEOUT ${TIMEOUT} COST ${cost}")
  if(ENVIRONMENT)
    string(APPEND content " ENVIRONMENT [==[${ENVIRONMENT}]==]")
  endif()
  string(APPEND content ")\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
