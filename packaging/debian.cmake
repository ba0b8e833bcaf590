# The Debian package: `cpack -G DEB` in a build folder makes
# tavrel_VERSION_ARCH.deb from the install rules (the program, its manual page
# and the shell completions, below /usr). dpkg-shlibdeps (dpkg-dev) works out
# the libraries it depends on from the binary itself.
include(GNUInstallDirs)

# Debian wants the licence of every package as /usr/share/doc/PACKAGE/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrel
  RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/NOTICE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrel)

set(TAVREL_PACKAGE_MAINTAINER
  "tavrel maintainers <maintainers@users.noreply.c-seed-2ff9aea8.example>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TAVREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert an e-book to a self-contained HTML file")
# Lines of the long description; CPack indents them as the control file wants.
set(CPACK_PACKAGE_DESCRIPTION [=[tavrel turns one e-book (EPUB, MOBI, AZW3, LIT, CHM or anything else
Calibre can convert) into one HTML file that any browser shows with nothing
beside it: images embedded as data: URIs, the book's stylesheet rewritten for
comfortable reading, a centred text column. It runs Calibre's ebook-convert
to read the book.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program is of no use without ebook-convert, but it may come from
# Calibre's own installer rather than from Debian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS calibre)
include(CPack)
