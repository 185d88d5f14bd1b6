# The directory watch that lets a rename run skip its re-entries. Two of its
# tests run a traced copy of the binary through the core tests' helper.
add_executable(marv_test_watch directory_watch.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../core/TestSupport.cpp)
target_include_directories(marv_test_watch PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../core)
target_link_libraries(marv_test_watch PRIVATE marv_batch marv_test_support GTest::gtest_main)
gtest_discover_tests(marv_test_watch DISCOVERY_MODE PRE_TEST)
