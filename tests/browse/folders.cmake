# The folder selection: volumes from the mount table, the directory list's
# rows and moves, and the drive selector.
add_executable(marv_test_volumes volumes_mountinfo.cpp)
target_link_libraries(marv_test_volumes PRIVATE marv_batch GTest::gtest_main)
gtest_discover_tests(marv_test_volumes DISCOVERY_MODE PRE_TEST)

# Real mounts: the script makes them in a private mount namespace (root
# only; the tests skip with a message elsewhere) and runs the binary there.
# It runs a traced copy of itself through the core tests' child-process helper.
add_executable(marv_test_volume_mounts volumes_real_mounts.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../core/TestSupport.cpp)
target_include_directories(marv_test_volume_mounts PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../core)
target_link_libraries(marv_test_volume_mounts PRIVATE marv_batch marv_test_support GTest::gtest_main)
add_test(NAME marv_volumes_real_mounts
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/volumes_in_namespace.sh $<TARGET_FILE:marv_test_volume_mounts>)
set_tests_properties(marv_volumes_real_mounts PROPERTIES SKIP_REGULAR_EXPRESSION "no real mounts: ")

add_executable(marv_test_folders
    dirlist_fixture.cpp
    dirlist_rows.cpp
    dirlist_moves.cpp
    drives_selector.cpp
)
target_include_directories(marv_test_folders PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(marv_test_folders PRIVATE marv_batch GTest::gtest_main)
gtest_discover_tests(marv_test_folders DISCOVERY_MODE PRE_TEST)
