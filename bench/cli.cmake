# The command line's batch against the floor and its peers:
#   bench/cli_bench.sh BUILD_DIR   (or: cmake --build BUILD_DIR --target bench-cli)
add_executable(cli_floor ${CMAKE_CURRENT_SOURCE_DIR}/cli_floor.c)
add_executable(cli_make_files ${CMAKE_CURRENT_SOURCE_DIR}/cli_make_files.c)
# Lower-casing on FUSE volumes that ignore case: bench/case_fold_bench.sh (root).
add_executable(case_fold_floor ${CMAKE_CURRENT_SOURCE_DIR}/case_fold_floor.c)
add_custom_target(bench-cli
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli_bench.sh ${CMAKE_BINARY_DIR}
    DEPENDS cli_floor cli_make_files marvolettiskand-cli
    USES_TERMINAL
    COMMENT "Batch rename: marvolettiskand-cli against the renameat2 floor, perl rename and mmv")
