# Fault tests: the built programs with stdout that fails, a termination signal mid-run and
# address-space limits. Each run maps the slot tables (1.25 GiB).
add_executable(fault_tests fault_test.cc)
target_link_libraries(fault_tests PRIVATE test_process GTest::gtest_main)
target_compile_definitions(fault_tests PRIVATE
  HOPPATH_BINARY="$<TARGET_FILE:hoppath>" HOPPATH_REFERENCE="$<TARGET_FILE:hoppath_reference>")
add_dependencies(fault_tests hoppath hoppath_reference)
gtest_discover_tests(fault_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS e2e RESOURCE_GROUPS ${tables} TIMEOUT 300)
# The write failures again in the sanitizer build: they take the writer's error paths, which
# no other sanitized test reaches. The refusal cases stay out, as in cli_smoke.
add_test(NAME fault_smoke COMMAND fault_tests
  --gtest_filter=*FailedWrite*:*ReaderGone*:*LaggingReader*)
set_tests_properties(fault_smoke PROPERTIES LABELS sanitize RESOURCE_GROUPS ${tables})
