# Writes the ctest entries of one GoogleTest program, one entry per test suite, so that a suite
# whose cases share a world set up in SetUpTestSuite sets it up once. Run by the program's
# include file (nimbo_suite_tests in tests/CMakeLists.txt) when ctest reads the build tree and
# the program is newer than the entries. Variables:
#   EXE        the test program
#   OUT        the file of entries to write
#   PREFIX     the entries' names start with PREFIX. (the test folder)
#   LABEL      the tier, the entries' one label
#   PG_SUITES  a regular expression: suites it matches use the PostgreSQL test server (the
#              nimbo_pg fixture, whose state folder is PG_STATE); empty: none does
#   TIMEOUT    seconds an entry may run
#   WORKDIR    the folder the program runs in
execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the tests of ${EXE} (${status}):\n${listing}")
endif()

# Suite lines are the ones that do not start with a space: "Suite." or, for a typed or
# parameterised suite, "Prefix/Suite.  # TypeParam = ...".
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${PREFIX}.${suite}")
    string(APPEND script "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES LABELS ${LABEL}"
                         " TIMEOUT ${TIMEOUT} WORKING_DIRECTORY [==[${WORKDIR}]==]")
    if(NOT PG_SUITES STREQUAL "" AND suite MATCHES "${PG_SUITES}")
      string(APPEND script " FIXTURES_REQUIRED nimbo_pg ENVIRONMENT [==[NIMBO_PG_STATE=${PG_STATE}]==]")
    endif()
    string(APPEND script ")\n")
  endif()
endforeach()
if(script STREQUAL "")
  message(FATAL_ERROR "${EXE} lists no test suites")
endif()
file(WRITE "${OUT}" "${script}")
