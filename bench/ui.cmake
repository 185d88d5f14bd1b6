# The window's benchmarks, under Xvfb: start-up to the first painted window
# and peak memory against an empty Qt main window (the floor), and a run over
# 100,000 files through the window against the same run through the command line.
#   bench/ui_bench.sh BUILD_DIR      (or: cmake --build BUILD_DIR --target bench-ui)
add_executable(ui_startup_floor ui_floor_main.cpp ui_paint_probe.cpp)
target_link_libraries(ui_startup_floor PRIVATE Qt6::Widgets)

# The program itself, from its own sources, with the probe added.
add_executable(ui_startup_app ${MARV_APP_SOURCES} ${MARV_APP_RESOURCES} ui_paint_probe.cpp)
target_link_libraries(ui_startup_app PRIVATE marv_ui)
target_compile_definitions(ui_startup_app PRIVATE ${MARV_APP_DEFINITIONS})

set_target_properties(ui_startup_app PROPERTIES AUTORCC ON)

add_executable(ui_startup_bench ui_startup_bench.cpp)

add_executable(ui_window_run_bench ui_window_run_bench.cpp)
target_link_libraries(ui_window_run_bench PRIVATE marv_ui)

add_custom_target(bench-ui
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ui_bench.sh ${CMAKE_BINARY_DIR}
    DEPENDS ui_startup_floor ui_startup_app ui_startup_bench ui_window_run_bench cli_make_files marv_bench_bare_listing
    USES_TERMINAL
    COMMENT "Window: start-up and memory against an empty Qt window, a 100,000-file run against the command line")
add_dependencies(bench-ui marvolettiskand-cli)

# Every goal of the million-file case in one run (window, command line on
# tmpfs and ext4, peak memory): bench/goals_bench.sh BUILD_DIR.
add_custom_target(bench-goals
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/goals_bench.sh ${CMAKE_BINARY_DIR}
    DEPENDS ui_startup_floor ui_startup_app ui_startup_bench ui_window_run_bench cli_make_files cli_floor
            marv_bench_bare_listing
    USES_TERMINAL
    COMMENT "The million-file goals: start-up, memory, runs through the window and the command line")
add_dependencies(bench-goals marvolettiskand-cli)

# The live preview on 100,000 names: a keystroke against one frame, the outcome against one re-read of the list.
#   build/bench/ui_preview_bench "$(mktemp -d)" 100000 5   (QT_QPA_PLATFORM=offscreen, or under Xvfb)
add_executable(ui_preview_bench ui_preview_bench.cpp)
target_link_libraries(ui_preview_bench PRIVATE marv_ui)

# The window's undo of a million renames: the peak memory it adds, against undo's goal.
#   bench/undo_memory_bench.sh BUILD_DIR   (runs it where it is built)
add_executable(ui_undo_memory_bench ui_undo_memory_bench.cpp)
target_link_libraries(ui_undo_memory_bench PRIVATE marv_ui)
