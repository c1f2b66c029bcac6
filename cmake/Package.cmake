# scripts/package: a Debian package of both programs, their manual pages, the
# desktop entry, AppStream data, icons and the about page. Its runtime
# dependencies are read off the installed binaries by dpkg-shlibdeps, so apt
# pulls Qt and libcurl on a fresh machine.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gleanwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collects the image links of a Tumblr blog's pages")
# The extended description, one paragraph, under the summary; CPack indents
# it for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Gleanwright downloads the listing pages of a Tumblr blog one after another,
finds the image links in each page with its own regular-expression engine,
lists them in its window, shows the running count and keeps a text file of
the links current after every page. It can list today's image addresses
once each at their largest size and save the images into a folder.
gleanwright-cli runs the same harvest from the command line, for scripts,
cron and machines without a display.")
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

# What Debian asks of every package's documentation folder: the copyright
# (machine-readable) and the changelog, compressed without a time stamp.
set(package_doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(changelog_gz ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_BINARY_DIR}/package/changelog
  COMMAND ${GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/package/changelog
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog_gz} DESTINATION ${package_doc})
include(CPack)
