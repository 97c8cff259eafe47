add_executable(analyze_tests
  analyze_occupancy_test.cc
  analyze_output_test.cc
  analyze_reader_test.cc
)
target_link_libraries(analyze_tests PRIVATE hoppath_analyze GTest::gtest_main)
gtest_discover_tests(analyze_tests)
