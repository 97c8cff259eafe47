# The fast search against play.
add_executable(walk_tests walk_test.cc)
target_link_libraries(walk_tests PRIVATE hoppath_search GTest::gtest_main)
if(HOPPATH_SANITIZE)
  # The sanitizers make the search about three times slower (walk fewer tours) and reserve
  # too much address space for a test under a limit.
  target_compile_definitions(walk_tests PRIVATE HOPPATH_WALK_TEST_SANITIZED)
endif()
gtest_discover_tests(walk_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
add_test(NAME walk_smoke COMMAND walk_tests)
set_tests_properties(walk_smoke PROPERTIES LABELS sanitize TIMEOUT 900)

# The fast search and its cache against play.
add_executable(tour_search_tests tour_search_test.cc)
target_link_libraries(tour_search_tests PRIVATE hoppath_search GTest::gtest_main)
if(HOPPATH_SANITIZE)
  target_compile_definitions(tour_search_tests PRIVATE HOPPATH_WALK_TEST_SANITIZED)
endif()
gtest_discover_tests(tour_search_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
add_test(NAME tour_search_smoke COMMAND tour_search_tests)
set_tests_properties(tour_search_smoke PROPERTIES LABELS sanitize TIMEOUT 900)
