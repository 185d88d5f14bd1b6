# The directory watch's share of a rename run: `cmake --build <dir> --target
# bench-watch` runs it on tmpfs (/dev/shm) and on the build directory's file
# system; MARV_BENCH_TMPFS comes from core.cmake.
add_executable(batch_watched_run_bench ${CMAKE_CURRENT_SOURCE_DIR}/batch/WatchedRunBench.cpp)
target_link_libraries(batch_watched_run_bench PRIVATE marv_batch)
add_custom_target(bench-watch
    COMMAND batch_watched_run_bench ${MARV_BENCH_TMPFS} 1000 10000 100000
    COMMAND batch_watched_run_bench ${CMAKE_BINARY_DIR} 1000 10000 100000
    USES_TERMINAL
    VERBATIM)
