# The hardening Debian builds its packages with, from dpkg-buildflags with every hardening feature on:
# _FORTIFY_SOURCE, the stack protector, format-string checks, and
# full RELRO with BIND_NOW (-z relro -z now). The optimisation and debug flags stay the build type's.
# Not with the sanitizers, which fortify's checked functions hide calls from, nor in a Debug build,
# where _FORTIFY_SOURCE does nothing without optimisation. Included by the top-level CMakeLists.txt.
option(MARV_DEB_BUILDFLAGS "Build with the hardening flags of dpkg-buildflags" ON)

find_program(MARV_DPKG_BUILDFLAGS dpkg-buildflags)
if(MARV_DEB_BUILDFLAGS AND MARV_DPKG_BUILDFLAGS AND NOT MARV_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    function(marv_dpkg_buildflags kind out)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${MARV_DPKG_BUILDFLAGS} --get ${kind}
            # -ffile-prefix-map then maps the source tree to ".".
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^-(O[0-9sgz]?|g[0-9]?)$")
        list(JOIN flags " " flags)
        set(${out} "${flags}" PARENT_SCOPE)
    endfunction()
    marv_dpkg_buildflags(CPPFLAGS cppflags)
    marv_dpkg_buildflags(CFLAGS cflags)
    marv_dpkg_buildflags(CXXFLAGS cxxflags)
    marv_dpkg_buildflags(LDFLAGS ldflags)
    string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
    string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ldflags}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ldflags}")
    message(STATUS "Hardening from dpkg-buildflags: ${cppflags} ${cxxflags} ${ldflags}")
endif()
