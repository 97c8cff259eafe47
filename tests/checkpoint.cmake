# The checkpoint file: saved, loaded, refused, and saves that fail.
add_executable(checkpoint_tests checkpoint_test.cc)
target_link_libraries(checkpoint_tests PRIVATE hoppath_checkpoint GTest::gtest_main)
gtest_discover_tests(checkpoint_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit TIMEOUT 300)
add_test(NAME checkpoint_smoke COMMAND checkpoint_tests)
set_tests_properties(checkpoint_smoke PROPERTIES LABELS sanitize TIMEOUT 900)
