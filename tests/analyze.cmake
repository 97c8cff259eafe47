add_executable(analyze_tests
  analyze_occupancy_test.cc
  analyze_output_test.cc
  analyze_reader_test.cc
)
target_link_libraries(analyze_tests PRIVATE hoppath_analyze GTest::gtest_main)
gtest_discover_tests(analyze_tests)
# Whole, for the sanitizer build.
add_test(NAME analyze_smoke COMMAND analyze_tests)
set_tests_properties(analyze_smoke PROPERTIES LABELS sanitize)

# Runs the installed-to-be binary, so it must be built first.
add_executable(analyze_cli_tests analyze_cli_test.cc)
target_link_libraries(analyze_cli_tests PRIVATE hoppath_analyze GTest::gtest_main)
target_compile_definitions(analyze_cli_tests PRIVATE ANALYZE_BIN="$<TARGET_FILE:hoppath-analyze>")
add_dependencies(analyze_cli_tests hoppath-analyze)
gtest_discover_tests(analyze_cli_tests)
add_test(NAME analyze_cli_smoke COMMAND analyze_cli_tests)
set_tests_properties(analyze_cli_smoke PROPERTIES LABELS sanitize)

# On hoppath's own output: maps the tables for a moment.
add_executable(analyze_run_tests analyze_run_test.cc)
target_link_libraries(analyze_run_tests PRIVATE test_process GTest::gtest_main)
target_compile_definitions(analyze_run_tests PRIVATE
  HOPPATH_BINARY="$<TARGET_FILE:hoppath>" ANALYZE_BIN="$<TARGET_FILE:hoppath-analyze>"
  HOPPATH_USER_HASH="$<TARGET_FILE:user_hash>")
add_dependencies(analyze_run_tests hoppath hoppath-analyze user_hash)
gtest_discover_tests(analyze_run_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS e2e RESOURCE_GROUPS ${tables} TIMEOUT 600)
