# What a volume answers to renames, measured on a mounted volume for the
# table of volume rules (see volume_rules_probe.cpp); not run by ctest.
add_executable(volume_rules_probe ${CMAKE_CURRENT_SOURCE_DIR}/volume_rules_probe.cpp)
target_link_libraries(volume_rules_probe PRIVATE marv_core)

# The table's lookups: which row a mount gets, refusals, folding.
add_executable(marv_test_volume_rules ${CMAKE_CURRENT_SOURCE_DIR}/volume_rules.cpp)
target_link_libraries(marv_test_volume_rules PRIVATE marv_browse GTest::gtest_main)
gtest_discover_tests(marv_test_volume_rules DISCOVERY_MODE PRE_TEST)

# The reasons a failed rename is given in words, from the same table.
add_executable(marv_test_failure_reason ${CMAKE_CURRENT_SOURCE_DIR}/failure_reason.cpp)
target_link_libraries(marv_test_failure_reason PRIVATE marv_browse GTest::gtest_main)
gtest_discover_tests(marv_test_failure_reason DISCOVERY_MODE PRE_TEST)

# How a name is shown: which characters are escaped, by their Unicode properties.
add_executable(marv_test_name_display ${CMAKE_CURRENT_SOURCE_DIR}/name_display.cpp)
target_link_libraries(marv_test_name_display PRIVATE marv_browse GTest::gtest_main)
gtest_discover_tests(marv_test_name_display DISCOVERY_MODE PRE_TEST)
