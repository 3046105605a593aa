# Replay tests of the main build: every committed fuzz input (the regression
# reproducers under fuzz/regressions/<target>/ and the seed corpora under
# fuzz/corpus/<target>/) goes through its target's entry point with the main
# build's compiler and sanitizers, and the bad-input table of the README is
# checked end to end. Included from tests/CMakeLists.txt (needs test_common):
#   include(${PROJECT_SOURCE_DIR}/fuzz/replay.cmake)
set(VASH_REPO ${PROJECT_SOURCE_DIR})
set(FUZZ_MODE replay)
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

foreach(name IN LISTS FUZZ_READER_TARGETS FUZZ_CLI_TARGETS)
  # Every target has a seed corpus; a missing one would replay nothing and pass.
  # Regression folders exist only for targets that have reproducers.
  if(NOT IS_DIRECTORY ${FUZZ_DIR}/corpus/${name})
    message(FATAL_ERROR "seed corpus ${FUZZ_DIR}/corpus/${name} is missing")
  endif()
  add_test(NAME fuzz_replay.${name}
           COMMAND fuzz_${name} ${FUZZ_DIR}/regressions/${name} ${FUZZ_DIR}/corpus/${name})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz)
endforeach()

# add_executable fails the configure step when the source is missing.
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
add_executable(fuzz_bad_input_test ${FUZZ_DIR}/bad_input_test.cpp)
target_link_libraries(fuzz_bad_input_test PRIVATE test_common GTest::gtest_main project_warnings)
add_dependencies(fuzz_bad_input_test vash-orvix norra)
gtest_discover_tests(fuzz_bad_input_test TEST_PREFIX "bad_input." PROPERTIES LABELS fuzz)
