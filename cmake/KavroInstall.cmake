# Where `cmake --install` puts the door, and the Debian package CPack makes
# of it, so that a sysop installs with `apt install ./kavro_*.deb`. Included
# from the top-level CMakeLists.txt after the kavro target is defined.
#
# The package is laid out as Debian's own tools would lay it out: manual
# pages and guides compressed with `gzip -9n` (no name, no time stamp, so
# that two builds give the same bytes), the Debian changelog as changelog.gz,
# a machine-readable copyright file, the samples under the documentation's
# examples, and the data directory made by the maintainer scripts.
include(GNUInstallDirs)

set(KAVRO_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(KAVRO_MAINTAINER "KAVRO maintainers <kavro@example.org>")

# The changelog's newest entry names the version the package is built as.
file(STRINGS ${KAVRO_PACKAGING}/changelog _kavro_changelog_top LIMIT_COUNT 1)
string(FIND "${_kavro_changelog_top}" "kavro (${KAVRO_PACKAGE_VERSION}) " _kavro_at)
if(NOT _kavro_at EQUAL 0)
  message(FATAL_ERROR "packaging/changelog begins \"${_kavro_changelog_top}\": its newest "
                      "entry must be for version ${KAVRO_PACKAGE_VERSION}")
endif()

find_program(KAVRO_GZIP gzip REQUIRED)
set(_kavro_staged ${CMAKE_BINARY_DIR}/staged)
set(_kavro_compressed)

# kavro_compress(<source> <installed name> [STRIP]): <installed name>.gz in
# the staging directory, made from <source>; STRIP first takes out the parts
# marked as the source tree's own, which name scripts and build directories
# that no installed copy has.
function(kavro_compress source name)
  set(out ${_kavro_staged}/${name}.gz)
  set(plain ${_kavro_staged}/${name})
  if(ARGN STREQUAL "STRIP")
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${plain} -P ${CMAKE_SOURCE_DIR}/cmake/StripSourceTree.cmake
      COMMAND ${KAVRO_GZIP} -9nf ${plain}
      DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/StripSourceTree.cmake
      VERBATIM)
  else()
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
      COMMAND ${KAVRO_GZIP} -9nf ${plain}
      DEPENDS ${source}
      VERBATIM)
  endif()
  set(_kavro_compressed ${_kavro_compressed} ${out} PARENT_SCOPE)
endfunction()

# The manual page carries the package's version in its title line.
configure_file(${CMAKE_SOURCE_DIR}/docs/kavro.1.in ${CMAKE_BINARY_DIR}/kavro.1 @ONLY)
kavro_compress(${CMAKE_BINARY_DIR}/kavro.1 kavro.1)
configure_file(${CMAKE_SOURCE_DIR}/docs/kavro-admin.1.in ${CMAKE_BINARY_DIR}/kavro-admin.1 @ONLY)
kavro_compress(${CMAKE_BINARY_DIR}/kavro-admin.1 kavro-admin.1)
kavro_compress(${KAVRO_PACKAGING}/changelog changelog)
kavro_compress(${CMAKE_SOURCE_DIR}/README.md README.md STRIP)
kavro_compress(${CMAKE_SOURCE_DIR}/docs/SYSOP.md SYSOP.md STRIP)
set(_kavro_guides ARCHITECTURE PLATFORM CALLERS GROUPS RECOVERY ADMIN)
foreach(guide ${_kavro_guides})
  kavro_compress(${CMAKE_SOURCE_DIR}/docs/${guide}.md ${guide}.md)
endforeach()
add_custom_target(kavro_docs ALL DEPENDS ${_kavro_compressed})

install(TARGETS kavro kavro-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_kavro_staged}/kavro.1.gz ${_kavro_staged}/kavro-admin.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The sample door directory: copied into a node's door directory by the sysop.
install(FILES
          ${CMAKE_SOURCE_DIR}/sample/KAVRO.CFG
          ${CMAKE_SOURCE_DIR}/sample/KAVRO.ANS
          ${CMAKE_SOURCE_DIR}/sample/KAVRO.BBS
          ${CMAKE_SOURCE_DIR}/sample/SUPPORT.BBS
          ${CMAKE_SOURCE_DIR}/sample/SFDOORS.TPL
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${_kavro_staged}/README.md.gz ${_kavro_staged}/SYSOP.md.gz
              ${_kavro_staged}/changelog.gz ${KAVRO_PACKAGING}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(guide ${_kavro_guides})
  install(FILES ${_kavro_staged}/${guide}.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endforeach()
# What lintian is to pass over, each with the reason beside it.
install(FILES ${KAVRO_PACKAGING}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kavro)

set(CPACK_PACKAGE_NAME kavro)
set(CPACK_PACKAGE_VERSION ${KAVRO_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "${KAVRO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVRO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bank door for BBS nodes: minutes and bytes in personal and group accounts")
set(CPACK_PACKAGE_DESCRIPTION [=[
KAVRO is a door for bulletin board systems. The BBS starts it for one
caller, who moves on-line minutes and download bytes between the BBS and a
personal account, a money market that earns interest, password-protected
group accounts and a jackpot shared by all nodes, played for in lotto games
and a slot machine. At the end the door hands the changed figures back to
the BBS. The sysop's tool kavro-admin lists the accounts, groups and
jackpot, checks every file of the bank and reports its totals.

It reads the drop files DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CHAIN.TXT and
SFDOORS.DAT, takes the caller's line from the host (a socket, standard I/O
or a serial device), speaks telnet where the line needs it, and shows the
sysop the visit on the local terminal. Several nodes share one data
directory under byte-range locks, and a journal per node puts right the
transfers of a visit that dies.]=])
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared-library dependencies the binaries link (libc, libstdc++ for
# kavro-admin) are read from them. Two are loaded at run time (dlopen),
# which dpkg-shlibdeps cannot see, so they are named here: libsodium.so.23
# at the first group password (from the version with crypto_pwhash), and
# libncursesw.so.6 with the libtinfo.so.6 it draws on when a sysop's
# console is attached (the versions the symbols files give). adduser makes
# the group of the data directory.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "adduser, libsodium23 (>= 1.0.10), libncursesw6 (>= 6), libtinfo6 (>= 6)")
# postinst makes the group kavro and /var/lib/kavro; postrm removes the
# directory on purge when it holds no records.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KAVRO_PACKAGING}/postinst ${KAVRO_PACKAGING}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package carries the binary without its debugging information.
set(CPACK_STRIP_FILES ON)
include(CPack)
