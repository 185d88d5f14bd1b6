# The batch journal's cost against the batch: `cmake --build <dir> --target
# bench-journal` runs 100,000 files on tmpfs with the journal on tmpfs, then
# with the journal on the build directory's file system (as a home folder on
# disk would hold it).
add_executable(marv_bench_journal ${CMAKE_CURRENT_SOURCE_DIR}/journal_bench.cpp)
target_link_libraries(marv_bench_journal PRIVATE marv_batch)

set(MARV_BENCH_JOURNAL_TMPFS /dev/shm CACHE PATH "A tmpfs directory for the journal benchmark")
add_custom_target(bench-journal
    COMMAND marv_bench_journal ${MARV_BENCH_JOURNAL_TMPFS} ${MARV_BENCH_JOURNAL_TMPFS} 10000 100000
    COMMAND marv_bench_journal ${MARV_BENCH_JOURNAL_TMPFS} ${CMAKE_BINARY_DIR} 100000
    USES_TERMINAL
    VERBATIM)
