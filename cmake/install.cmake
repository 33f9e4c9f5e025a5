# What `cmake --install` puts under the prefix, and the Debian package made of the same files
# (cmake/package.cmake, scripts/package.sh).  A new program joins by adding its target to
# MX_PROGRAMS (or its script to MX_SCRIPTS): it is installed, packaged and given a manual page,
# its own docs/NAME.1 when there is one, else a link to murmurix(1).
include(GNUInstallDirs)
# Directories the install makes are 0755 whatever the umask of whoever installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(MX_DOC_DIR ${CMAKE_INSTALL_DOCDIR} CACHE STRING
    "Where the guide, the configuration reference and the link's unit go, under the prefix")
# The link's unit also goes where systemd looks for units when this is set, as a package
# does (not enabled: it needs the board's server and options first).
set(MX_SYSTEMD_UNIT_DIR "" CACHE STRING
    "Where to install murmurix-link.service for systemd, under the prefix (empty: not there)")
option(MX_GZIP_DOCS "Install the manual pages gzip-compressed, as a Debian package has them" OFF)

install(TARGETS ${MX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${MX_SCRIPTS} DESTINATION ${CMAKE_INSTALL_BINDIR})

# The default installation under share/murmurix: texts (source and compiled table), screens,
# lists, the sample configuration and the logrotate sample; murmurix-setup makes an
# installation folder from them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/murmurix)
install(FILES ${MX_TEXT_TABLE} DESTINATION ${CMAKE_INSTALL_DATADIR}/murmurix)

# The manual page and the link's unit name the installed paths: they are configured with the
# prefix given when the build is configured (CMAKE_INSTALL_PREFIX), so choose it there.
set(MX_INSTALLED_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/murmurix)
set(MX_INSTALLED_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(MX_INSTALLED_DOCDIR ${CMAKE_INSTALL_PREFIX}/${MX_DOC_DIR})
set(mx_docs ${CMAKE_BINARY_DIR}/docs)
configure_file(${CMAKE_SOURCE_DIR}/docs/murmurix.1 ${mx_docs}/murmurix.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/docs/murmurix-link.service ${mx_docs}/murmurix-link.service
               @ONLY)

# A program without a page of its own is described in murmurix(1): a link to it.
set(mx_pages ${mx_docs}/murmurix.1)
foreach(program ${MX_PROGRAMS} ${MX_SCRIPTS})
  get_filename_component(name ${program} NAME)
  if(name STREQUAL "murmurix")
    continue()
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/docs/${name}.1)
    configure_file(${CMAKE_SOURCE_DIR}/docs/${name}.1 ${mx_docs}/${name}.1 @ONLY)
    list(APPEND mx_pages ${mx_docs}/${name}.1)
  else()
    list(APPEND mx_links ${name})
  endif()
endforeach()

set(mx_suffix "")
if(MX_GZIP_DOCS)
  set(mx_suffix ".gz")
  find_program(MX_GZIP gzip REQUIRED)
  foreach(page ${mx_pages})
    # -n: no name or time stamp in the file, so that two builds make the same bytes.
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${MX_GZIP} -9nc ${page} > ${page}.gz
      DEPENDS ${page} VERBATIM)
    list(APPEND mx_gz_pages ${page}.gz)
  endforeach()
  add_custom_target(mx_man_pages ALL DEPENDS ${mx_gz_pages})
  set(mx_pages ${mx_gz_pages})
endif()
install(FILES ${mx_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(name ${mx_links})
  file(CREATE_LINK murmurix.1${mx_suffix} ${mx_docs}/${name}.1${mx_suffix} SYMBOLIC)
  install(FILES ${mx_docs}/${name}.1${mx_suffix} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The documentation a sysop reads, beside each other as in docs/ so that their links hold.
install(FILES ${CMAKE_SOURCE_DIR}/docs/guide.md ${CMAKE_SOURCE_DIR}/docs/murmurix-cfg.md
              ${mx_docs}/murmurix-link.service
        DESTINATION ${MX_DOC_DIR})
if(MX_SYSTEMD_UNIT_DIR)
  install(FILES ${mx_docs}/murmurix-link.service DESTINATION ${MX_SYSTEMD_UNIT_DIR})
endif()

# `cmake --install --prefix` elsewhere would leave the manual page and the unit naming the
# configured prefix: say so (a package's staging directory is no such case).
install(CODE "
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\"
     AND NOT CMAKE_INSTALL_PREFIX MATCHES \"/_CPack_Packages/\")
    message(WARNING \"installing under \${CMAKE_INSTALL_PREFIX}, but the manual page and \"
      \"murmurix-link.service name ${CMAKE_INSTALL_PREFIX}, the prefix this build was \"
      \"configured with: configure with -DCMAKE_INSTALL_PREFIX=\${CMAKE_INSTALL_PREFIX} to \"
      \"have them name it\")
  endif()")
