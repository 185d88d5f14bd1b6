# What `cmake --install` puts on the system (both programs, the icon, the desktop entry, the AppStream metainfo,
# the file managers' folder actions, shell completion, the command line's catalogues, the manuals, the copyright
# file and the changelog, under the GNU directories) and how `cpack` turns that into the Debian package.
# Included at the end of the top-level CMakeLists.txt, once every program target has been defined.

set(MARV_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

set(programs marvolettiskand-cli)
if(MARV_BUILD_UI)
    list(APPEND programs marvolettiskand)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/icons/marvolettiskand-32.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME marvolettiskand.png)
install(FILES ${PROJECT_SOURCE_DIR}/icons/marvolettiskand.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${MARV_PACKAGING_DIR}/${MARV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MARV_PACKAGING_DIR}/${MARV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# "Rename files with Marvolettiskand" on a folder: Dolphin's service menu (KIO reads system menus from
# kio/servicemenus since KDE Frameworks 5.85) and Nemo's action.
install(FILES ${MARV_PACKAGING_DIR}/filemanagers/marvolettiskand-servicemenu.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME marvolettiskand.desktop)
install(FILES ${MARV_PACKAGING_DIR}/filemanagers/marvolettiskand.nemo_action
        DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions)

# The command line's German and French catalogues (GNU gettext), where the system's are.
foreach(catalogue ${MARV_CLI_CATALOGUES})
    get_filename_component(messages_dir ${catalogue} DIRECTORY)
    get_filename_component(language_dir ${messages_dir} DIRECTORY)
    get_filename_component(language ${language_dir} NAME)
    install(FILES ${catalogue} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()

# Manuals carry the project's version and go out compressed, as Debian wants them.
set(manuals)
foreach(page marvolettiskand.1 marvolettiskand-cli.1)
    set(configured ${PROJECT_BINARY_DIR}/packaging/man/${page})
    configure_file(${MARV_PACKAGING_DIR}/man/${page}.in ${configured} @ONLY)
    add_custom_command(OUTPUT ${configured}.gz
        COMMAND gzip -9 -n -c ${configured} > ${configured}.gz
        DEPENDS ${configured}
        COMMENT "Compressing the manual ${page}"
        VERBATIM)
    list(APPEND manuals ${configured}.gz)
endforeach()
add_custom_target(marv_manuals ALL DEPENDS ${manuals})
install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completion of marvolettiskand-cli, where Debian's bash-completion, zsh and fish look for it.
set(completion ${MARV_PACKAGING_DIR}/completion)
install(FILES ${completion}/marvolettiskand-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME marvolettiskand-cli)
install(FILES ${completion}/_marvolettiskand-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${completion}/marvolettiskand-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Debian's package documents: the copyright file in its machine-readable form and the changelog, compressed.
set(MARV_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/marvolettiskand)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9 -n -c ${MARV_PACKAGING_DIR}/debian/changelog > ${changelog}
    DEPENDS ${MARV_PACKAGING_DIR}/debian/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(marv_changelog ALL DEPENDS ${changelog})
install(FILES ${MARV_PACKAGING_DIR}/debian/copyright ${changelog} DESTINATION ${MARV_PACKAGE_DOCDIR})

include(${MARV_PACKAGING_DIR}/CPackSettings.cmake)
