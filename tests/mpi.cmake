# hoppath-mpi against hoppath and the literal engine, on 1 to 4 ranks of this machine. Only
# where MPI was found (tools/deps installs Open MPI). Each run maps the tables on every rank.
if(NOT TARGET hoppath-mpi)
  return()
endif()
add_executable(mpi_runner mpi_runner.cc)
target_link_libraries(mpi_runner PRIVATE hoppath_mpi)
add_executable(mpi_records_tests mpi_records_test.cc)
target_link_libraries(mpi_records_tests PRIVATE hoppath_mpi GTest::gtest_main)
gtest_discover_tests(mpi_records_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
add_test(NAME mpi_records_smoke COMMAND mpi_records_tests)  # reads past a buffer, for ASan
set_tests_properties(mpi_records_smoke PROPERTIES LABELS sanitize)
add_executable(mpi_tests mpi_test.cc)
target_link_libraries(mpi_tests PRIVATE test_process GTest::gtest_main)
target_compile_definitions(mpi_tests PRIVATE
  HOPPATH_MPIEXEC="${MPIEXEC_EXECUTABLE}" HOPPATH_MPI="$<TARGET_FILE:hoppath-mpi>"
  HOPPATH_MPI_RUNNER="$<TARGET_FILE:mpi_runner>" HOPPATH_BINARY="$<TARGET_FILE:hoppath>"
  HOPPATH_ENGINE_RUNNER="$<TARGET_FILE:engine_runner>"
  HOPPATH_FAIL_FOLDER_FSYNC="$<TARGET_FILE:fail_folder_fsync>")
add_dependencies(mpi_tests hoppath-mpi mpi_runner hoppath engine_runner fail_folder_fsync)
gtest_discover_tests(mpi_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS e2e RESOURCE_GROUPS ${rank_tables} COST 20 TIMEOUT 600
  ENVIRONMENT HOPPATH_BESIDE_OTHERS=1)
# How far a rank hashes ahead of a slower one is seen only on processors of its own.
add_test(NAME mpi_in_flight
  COMMAND mpi_tests --gtest_filter=Mpi.ARankWhoseReportWaitsHashesTwoIntervalsAhead)
set_tests_properties(mpi_in_flight PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 600)
# The sanitizer build: the exhausted subtrees, the killed rank and the saves across ranks (no
# address-space limits, which the sanitizers cannot run under, nor a library preloaded ahead
# of their runtime).
add_test(NAME mpi_smoke
  COMMAND mpi_tests --gtest_filter=*ExhaustedSearch*:*KilledRank*:MpiCheckpoint.*:-*NotOnTheDisk*)
set_tests_properties(mpi_smoke PROPERTIES LABELS sanitize RESOURCE_GROUPS ${rank_tables} COST 90
  TIMEOUT 900)
