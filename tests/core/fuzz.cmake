# The libFuzzer target for repl, built with clang++-14 beside the main build
# (whatever compiler that uses) and run for a short time as a test.
# The target carries its own sanitizers, so the sanitizer build leaves it to the plain one.
if(MARV_SANITIZE)
    return()
endif()
find_program(MARV_FUZZ_CXX NAMES clang++-14 clang++)
set(MARV_FUZZ_SECONDS 25 CACHE STRING "How long the repl fuzz test runs")
if(NOT MARV_FUZZ_CXX)
    message(FATAL_ERROR "clang++-14 not found: the repl fuzz test needs it (apt-get install clang-14 libclang-rt-14-dev)")
endif()

# A compiler without the fuzzer runtime (libclang-rt-14-dev) is told at
# configure time, not by a link error deep in the build.
set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe)
file(WRITE ${probe_dir}/probe.cpp
     "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
execute_process(
    COMMAND ${MARV_FUZZ_CXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_result EQUAL 0)
    message(FATAL_ERROR "${MARV_FUZZ_CXX} cannot build libFuzzer targets: the repl fuzz test needs libclang-rt-14-dev")
endif()

set(fuzz_binary ${CMAKE_CURRENT_BINARY_DIR}/core_repl_fuzz)
set(fuzz_sources ${CMAKE_CURRENT_SOURCE_DIR}/ReplFuzz.cpp ${PROJECT_SOURCE_DIR}/core/NameRewrite.cpp)
add_custom_command(
    OUTPUT ${fuzz_binary}
    COMMAND ${MARV_FUZZ_CXX} -std=c++20 -O1 -g -Wall -Wextra -Wpedantic
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -I${PROJECT_SOURCE_DIR} -I${CMAKE_CURRENT_SOURCE_DIR} ${fuzz_sources} -o ${fuzz_binary}
    DEPENDS ${fuzz_sources} ${CMAKE_CURRENT_SOURCE_DIR}/ReplReference.h ${PROJECT_SOURCE_DIR}/core/NameRewrite.h
    COMMENT "Building the repl fuzz target with ${MARV_FUZZ_CXX}"
    VERBATIM)
add_custom_target(core_repl_fuzz_build ALL DEPENDS ${fuzz_binary})

file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts)
add_test(NAME core_repl_fuzz
    COMMAND ${fuzz_binary} -max_total_time=${MARV_FUZZ_SECONDS} -max_len=96 -print_final_stats=1
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts/
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(core_repl_fuzz PROPERTIES LABELS core)

# The same for the rename rules beyond repl (expressions, ignored case,
# numbering, letter case), with RE2.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MARV_FUZZ_RE2 REQUIRED re2)
set(rule_fuzz_binary ${CMAKE_CURRENT_BINARY_DIR}/core_rule_fuzz)
set(rule_fuzz_sources ${CMAKE_CURRENT_SOURCE_DIR}/RuleFuzz.cpp ${PROJECT_SOURCE_DIR}/core/NameRule.cpp
    ${PROJECT_SOURCE_DIR}/core/NameRewrite.cpp ${PROJECT_SOURCE_DIR}/core/CaseChange.cpp
    ${PROJECT_SOURCE_DIR}/core/LetterCase.cpp)
add_custom_command(
    OUTPUT ${rule_fuzz_binary}
    COMMAND ${MARV_FUZZ_CXX} -std=c++20 -O1 -g -Wall -Wextra -Wpedantic
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -I${PROJECT_SOURCE_DIR} -I${CMAKE_CURRENT_SOURCE_DIR} ${rule_fuzz_sources} ${MARV_FUZZ_RE2_LDFLAGS}
            -o ${rule_fuzz_binary}
    DEPENDS ${rule_fuzz_sources} ${CMAKE_CURRENT_SOURCE_DIR}/ReplReference.h ${PROJECT_SOURCE_DIR}/core/NameRewrite.h
            ${PROJECT_SOURCE_DIR}/core/NameRule.h ${PROJECT_SOURCE_DIR}/core/CaseChange.h
    COMMENT "Building the rename rules' fuzz target with ${MARV_FUZZ_CXX}"
    VERBATIM)
add_custom_target(core_rule_fuzz_build ALL DEPENDS ${rule_fuzz_binary})
add_test(NAME core_rule_fuzz
    COMMAND ${rule_fuzz_binary} -max_total_time=${MARV_FUZZ_SECONDS} -max_len=96 -print_final_stats=1
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts/
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(core_rule_fuzz PROPERTIES LABELS core)
