# The Debian package: `cpack` in the build directory writes marvolettiskand_<version>_<arch>.deb.
# Its shared-library dependencies are computed by dpkg-shlibdeps from the programs themselves; only what no
# binary links against is named here.

set(MARV_PACKAGE_MAINTAINER "Marvolettiskand developers <marvolettiskand@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marvolettiskand)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MARV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch file renamer by search and replace")
# Wrapped by hand: each line becomes a line of the control file's extended description.
set(CPACK_PACKAGE_DESCRIPTION
"Marvolettiskand renames the files of one folder in a single batch: the
listed files, narrowed by a mask list, get their names rewritten by a search
text and a replacement text, optionally in lower case. No file is ever
overwritten, and the first rename that fails stops the batch with a clear
message.

The package holds the desktop program and marvolettiskand-cli, which runs
the same batch from a terminal or a script and can predict a batch without
changing anything.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's font resolves to DejaVu Sans; no binary links against a font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
# Qt's Wayland platform plugin: without it the window runs through XWayland on a Wayland desktop.
# Qt's own texts (the standard buttons of its boxes) in German and French.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Source packages are not made with cpack here.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
