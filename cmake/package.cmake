# The Debian package: `cpack -G DEB` in a build configured by scripts/package.sh (prefix /usr,
# the manual pages compressed, the link's unit among systemd's).  It holds what
# cmake/install.cmake installs, plus the copyright and changelog Debian wants beside the docs.
set(MX_PACKAGE_MAINTAINER "Murmurix maintainers <maintainers@murmurix.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")

if(MX_GZIP_DOCS)
  # Debian's changelog, made from cmake/debian/changelog.in for this version.
  string(TIMESTAMP MX_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in
                 ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND ${MX_GZIP} -9nc ${CMAKE_BINARY_DIR}/debian/changelog.Debian
            > ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian VERBATIM)
  add_custom_target(mx_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright
                ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
          DESTINATION ${MX_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME murmurix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Murmurix")
set(CPACK_PACKAGE_CONTACT ${MX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-node real-time chat door for bulletin-board systems")
# The long description; CPack indents its lines as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Murmurix is a chat door for bulletin-board systems: the board starts one
process per node when a caller picks the chat, and callers on every node
meet in a public room or in private rooms, talk, whisper, page and act.
The nodes share only files.  The package holds the door, murmurix-setup
that makes an installation folder, the text-table compiler mxtext, the
default texts and screens, and murmurix-link, which joins a board's chat
to a channel of an IRC network.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MX_PACKAGE_MAINTAINER})
# The libraries' packages, from the programs' own needs (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "logrotate")
set(CPACK_STRIP_FILES ON)
# Only what a package may own: the prefix, not the directories above it.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
