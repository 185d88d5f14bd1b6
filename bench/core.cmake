# The renaming core's benchmarks. `cmake --build <dir> --target bench-core`
# builds and runs them: repl on adversarial names, and the rename run against
# the floor on tmpfs (/dev/shm) and on the build directory's file system.
add_executable(core_repl_bench ${CMAKE_CURRENT_SOURCE_DIR}/core/ReplBench.cpp)
target_link_libraries(core_repl_bench PRIVATE marv_core)
add_executable(core_rename_run_bench ${CMAKE_CURRENT_SOURCE_DIR}/core/RenameRunBench.cpp)
target_link_libraries(core_rename_run_bench PRIVATE marv_core)

set(MARV_BENCH_TMPFS /dev/shm CACHE PATH "A tmpfs directory for the rename benchmark")
add_custom_target(bench-core
    COMMAND core_repl_bench
    COMMAND core_rename_run_bench ${MARV_BENCH_TMPFS} 1000 10000 100000
    COMMAND core_rename_run_bench ${CMAKE_BINARY_DIR} 1000 10000 100000
    USES_TERMINAL
    VERBATIM)
