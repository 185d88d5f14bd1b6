# The mask list and the file list's listing, directory and rename-run rules.
add_executable(marv_test_mask mask_matching.cpp)
target_link_libraries(marv_test_mask PRIVATE marv_batch GTest::gtest_main)
gtest_discover_tests(marv_test_mask DISCOVERY_MODE PRE_TEST)

add_executable(marv_test_filelist
    filelist_fixture.cpp
    filelist_listing.cpp
    filelist_directory.cpp
    filelist_rename.cpp
    filelist_pass.cpp
)
target_include_directories(marv_test_filelist PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(marv_test_filelist PRIVATE marv_batch GTest::gtest_main)
# Scenarios that need a process of their own (a private mount namespace, a
# system call failed by strace) run in this probe.
add_executable(marv_test_filelist_probe filelist_probe.cpp)
target_link_libraries(marv_test_filelist_probe PRIVATE marv_batch)
target_compile_definitions(marv_test_filelist PRIVATE
    MARV_FILELIST_PROBE="$<TARGET_FILE:marv_test_filelist_probe>"
    MARV_CASE_VOLUME_SCRIPT="${PROJECT_SOURCE_DIR}/tests/core/case_volume.sh")
add_dependencies(marv_test_filelist marv_test_filelist_probe)
gtest_discover_tests(marv_test_filelist DISCOVERY_MODE PRE_TEST)
