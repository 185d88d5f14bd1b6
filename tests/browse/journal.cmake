# The batch journal and the undo of a batch: the format and its checks, the
# undo over real directories, batches killed from outside (journal_tool under
# strace), and case-only renames on a real exFAT volume.
find_package(ZLIB REQUIRED)

add_executable(marv_journal_tool journal_tool.cpp)
target_link_libraries(marv_journal_tool PRIVATE marv_batch)

add_executable(marv_test_journal
    ${PROJECT_SOURCE_DIR}/tests/core/TestSupport.cpp
    filelist_fixture.cpp
    journal_fixture.cpp
    journal_format.cpp
    journal_undo.cpp
    journal_killed.cpp)
target_include_directories(marv_test_journal PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/core)
# zlib: the tests make intact journals of another version with their own CRC.
target_link_libraries(marv_test_journal PRIVATE marv_batch marv_test_support ZLIB::ZLIB GTest::gtest_main)
target_compile_definitions(marv_test_journal PRIVATE MARV_JOURNAL_TOOL="$<TARGET_FILE:marv_journal_tool>")
add_dependencies(marv_test_journal marv_journal_tool)
gtest_discover_tests(marv_test_journal DISCOVERY_MODE PRE_TEST PROPERTIES LABELS browse)

# Runs inside case_volume.sh (tests/core), which mounts an exFAT image with
# its FUSE driver in a private mount namespace; 77 where that cannot be done.
add_executable(marv_journal_volume_checks
    ${PROJECT_SOURCE_DIR}/tests/core/TestSupport.cpp
    journal_fixture.cpp
    journal_volume_checks.cpp)
target_include_directories(marv_journal_volume_checks PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/core)
target_link_libraries(marv_journal_volume_checks PRIVATE marv_batch marv_test_support GTest::gtest_main)
add_test(NAME marv_journal_undo_on_exfat
    COMMAND sh -c "[ \"$(id -u)\" = 0 ] || { echo 'mounting exFAT needs root'; exit 77; }; command -v unshare >/dev/null || exit 77; exec unshare -m bash \"$1\" exfat \"$2\""
        sh ${PROJECT_SOURCE_DIR}/tests/core/case_volume.sh $<TARGET_FILE:marv_journal_volume_checks>)
set_tests_properties(marv_journal_undo_on_exfat PROPERTIES SKIP_RETURN_CODE 77 LABELS browse)

# The step log of multi-step renames and the repair of what a kill left.
add_executable(marv_test_step_repair
    ${PROJECT_SOURCE_DIR}/tests/core/TestSupport.cpp
    step_repair.cpp)
target_include_directories(marv_test_step_repair PRIVATE ${PROJECT_SOURCE_DIR}/tests/core)
target_link_libraries(marv_test_step_repair PRIVATE marv_batch marv_test_support GTest::gtest_main)
gtest_discover_tests(marv_test_step_repair DISCOVERY_MODE PRE_TEST PROPERTIES LABELS browse)
