# The Debian package: `cpack -G DEB` in a build folder makes
# tavrel_VERSION_ARCH.deb from the install rules (the program, its manual page
# and the shell completions, below /usr). dpkg-shlibdeps (dpkg-dev) works out
# the libraries it depends on from the binary itself.
include(GNUInstallDirs)

# Debian wants the licence of every package as /usr/share/doc/PACKAGE/copyright,
# in its machine-readable form, which names Apache-2.0 by the copy Debian
# keeps in /usr/share/common-licenses; and a changelog in Debian's format
# (changelog.gz, for a package that is its own upstream).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrel)
install(FILES ${PROJECT_SOURCE_DIR}/NOTICE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrel)

# Whoever builds the package says who maintains it:
#   cmake -DTAVREL_PACKAGE_MAINTAINER="Name <address>" ..., or scripts/build-deb with
#   TAVREL_PACKAGE_MAINTAINER set.
set(TAVREL_PACKAGE_MAINTAINER
  "tavrel maintainers <maintainers@users.noreply.c-seed-2ff9aea8.example>"
  CACHE STRING "The Maintainer field of the Debian package: Name <address>")

# The changelog's date: SOURCE_DATE_EPOCH when the builder sets one, so that
# two builds of one commit give the same package.
string(TIMESTAMP TAVREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -k -f ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(tavrel_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrel)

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
