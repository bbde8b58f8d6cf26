# Run after a test program links (cmake -P): lists its GoogleTest suites and writes CTEST_FILE,
# which registers each suite as one CTest test (`<program>.<Suite>`, run with
# --gtest_filter=<Suite>.*). One process per suite instead of one per case: a test process
# starts an application around several shared libraries, and starting some three thousand of
# them was a large part of a run's CPU time.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_NAME (the program's name), TEST_WORKING_DIR, CTEST_FILE,
# TEST_LABEL, TEST_TIMEOUT (seconds a case may take), TEST_LONG (cases of long loops: start first),
# TEST_ENVIRONMENT (a list of NAME=VALUE), DISCOVERY_TIMEOUT.

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}\n${listing_errors}")
endif()

# The listing: a suite line "Suite." (a comment may follow), then its cases indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(counts)
set(current "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    if(NOT current STREQUAL "")
      list(APPEND suites "${current}")
      list(APPEND counts ${count})
    endif()
    set(current "${CMAKE_MATCH_1}")
    set(count 0)
  elseif(line MATCHES "^  [^ ]")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(NOT current STREQUAL "")
  list(APPEND suites "${current}")
  list(APPEND counts ${count})
endif()

set(script "")
list(LENGTH suites n)
if(n GREATER 0)
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    list(GET suites ${i} suite)
    list(GET counts ${i} cases)
    set(name "${TEST_NAME}.${suite}")
    # Without timings of an earlier run CTest starts the costliest first: the long loops, then the
    # largest suites, so that no long test ends a parallel run alone. A suite of long cases may
    # take the program's time for each; another, the time of one case and ten seconds a case.
    if(TEST_LONG)
      math(EXPR timeout "${TEST_TIMEOUT} * ${cases}")
      math(EXPR cost "100000 + ${cases}")
    else()
      math(EXPR timeout "${TEST_TIMEOUT} + 10 * ${cases}")
      set(cost ${cases})
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " LABELS [==[${TEST_LABEL}]==] TIMEOUT ${timeout} COST ${cost}"
      " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==])\n")
  endforeach()
endif()
file(WRITE "${CTEST_FILE}" "${script}")
