# The checkpoint file: saved, loaded, refused, and saves that fail.
add_executable(checkpoint_tests checkpoint_test.cc checkpoint_options_test.cc checkpoint_lock_test.cc
  checkpoint_saves_test.cc)
target_link_libraries(checkpoint_tests PRIVATE hoppath_checkpoint hoppath_driver GTest::gtest_main)
gtest_discover_tests(checkpoint_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit TIMEOUT 300)
add_test(NAME checkpoint_smoke COMMAND checkpoint_tests)
set_tests_properties(checkpoint_smoke PROPERTIES LABELS sanitize TIMEOUT 900)
add_test(NAME checkpoint_saves_tsan COMMAND checkpoint_tests --gtest_filter=CheckpointSaves.*)
set_tests_properties(checkpoint_saves_tsan PROPERTIES LABELS tsan TIMEOUT 900)

# Runs killed and resumed, checkpoints refused, saves that fail: the built programs on
# a8 65536 and shorter runs, about two minutes in all. Each run maps the slot tables.
# rebuilt_hash stands for a user's library rebuilt at the same path; pile_hash piles counters
# up in few slots; fail_folder_fsync, preloaded, makes the flush of a folder fail.
find_package(ZLIB REQUIRED)
add_library(rebuilt_hash MODULE rebuilt_hash.c)
add_library(fail_folder_fsync MODULE fail_folder_fsync.c)
add_library(pile_hash MODULE pile_hash.c)
add_executable(resume_tests resume_test.cc)
target_link_libraries(resume_tests PRIVATE test_process hoppath_search ZLIB::ZLIB GTest::gtest_main)
target_compile_definitions(resume_tests PRIVATE HOPPATH_BINARY="$<TARGET_FILE:hoppath>"
  HOPPATH_ENGINE_RUNNER="$<TARGET_FILE:engine_runner>" HOPPATH_VERSION="${PROJECT_VERSION}"
  HOPPATH_USER_HASH="$<TARGET_FILE:user_hash>" HOPPATH_REBUILT_HASH="$<TARGET_FILE:rebuilt_hash>"
  HOPPATH_FAIL_FOLDER_FSYNC="$<TARGET_FILE:fail_folder_fsync>"
  HOPPATH_PILE_HASH="$<TARGET_FILE:pile_hash>")
add_dependencies(resume_tests hoppath engine_runner user_hash rebuilt_hash fail_folder_fsync pile_hash)
gtest_discover_tests(resume_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS e2e RESOURCE_GROUPS ${tables} COST 30 TIMEOUT 1800)

# A checkpoint that cannot be opened, read or removed, and the spellings of one run that
# resume it; run as nobody where the tests run as root. fail_checkpoint_read, preloaded, makes
# the reading of a file named *.eio fail.
add_library(fail_checkpoint_read MODULE fail_checkpoint_read.c)
add_executable(checkpoint_access_tests checkpoint_access_test.cc)
target_link_libraries(checkpoint_access_tests PRIVATE GTest::gtest_main)
target_compile_definitions(checkpoint_access_tests PRIVATE HOPPATH_BINARY="$<TARGET_FILE:hoppath>"
  HOPPATH_USER_HASH="$<TARGET_FILE:user_hash>" HOPPATH_FAIL_READ="$<TARGET_FILE:fail_checkpoint_read>")
add_dependencies(checkpoint_access_tests hoppath user_hash fail_checkpoint_read)
gtest_discover_tests(checkpoint_access_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS e2e RESOURCE_GROUPS ${tables} COST 20 TIMEOUT 900)

# Checkpoints across ranks, the ranks simulated in turn: a real checkpoint of a8 16385, made by
# the program, cut into shares and read back, refused, and saves cut short.
add_executable(checkpoint_set_tests checkpoint_set_test.cc)
target_link_libraries(checkpoint_set_tests PRIVATE hoppath_checkpoint test_process ZLIB::ZLIB
  GTest::gtest_main)
target_compile_definitions(checkpoint_set_tests PRIVATE HOPPATH_BINARY="$<TARGET_FILE:hoppath>")
add_dependencies(checkpoint_set_tests hoppath)
gtest_discover_tests(checkpoint_set_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS e2e RESOURCE_GROUPS ${tables} TIMEOUT 900)
add_test(NAME checkpoint_set_smoke COMMAND checkpoint_set_tests)
set_tests_properties(checkpoint_set_smoke PROPERTIES LABELS sanitize RESOURCE_GROUPS ${tables} TIMEOUT 900)
