# What a volume answers to renames, measured on a mounted volume for the
# table of volume rules (see volume_rules_probe.cpp); not run by ctest.
add_executable(volume_rules_probe ${CMAKE_CURRENT_SOURCE_DIR}/volume_rules_probe.cpp)
target_link_libraries(volume_rules_probe PRIVATE marv_core)
