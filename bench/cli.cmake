# The command line's batch against the floor and its peers:
#   bench/cli_bench.sh BUILD_DIR   (or: cmake --build BUILD_DIR --target bench-cli)
add_executable(cli_floor ${CMAKE_CURRENT_SOURCE_DIR}/cli_floor.c)
add_executable(cli_make_files ${CMAKE_CURRENT_SOURCE_DIR}/cli_make_files.c)
add_custom_target(bench-cli
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli_bench.sh ${CMAKE_BINARY_DIR}
    DEPENDS cli_floor cli_make_files marvolettiskand-cli
    USES_TERMINAL
    COMMENT "Batch rename: marvolettiskand-cli against the renameat2 floor, perl rename and mmv")
