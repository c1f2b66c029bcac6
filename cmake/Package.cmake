# scripts/package: a Debian package of both programs, the desktop entry, the
# icon and the about page. Its runtime dependencies are read off the installed
# binaries by dpkg-shlibdeps, so apt pulls Qt and libcurl on a fresh machine.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gleanwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Gleanwright maintainers <maintainers@users.noreply.c-seed-031a4e9f.example>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs the X platform plugin and reads its icon as SVG; neither is
# a linked library, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, ca-certificates")
include(CPack)
