# Where `cmake --install` puts the door, and the Debian package CPack makes
# of it, so that a sysop installs with `apt install ./kavro_*.deb`. Included
# from the top-level CMakeLists.txt after the kavro target is defined.
include(GNUInstallDirs)

install(TARGETS kavro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The sample door directory: copied into a node's door directory by the sysop.
install(FILES
          ${CMAKE_SOURCE_DIR}/sample/KAVRO.CFG
          ${CMAKE_SOURCE_DIR}/sample/KAVRO.ANS
          ${CMAKE_SOURCE_DIR}/sample/KAVRO.BBS
          ${CMAKE_SOURCE_DIR}/sample/SUPPORT.BBS
          ${CMAKE_SOURCE_DIR}/sample/SFDOORS.TPL
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kavro/sample)
install(FILES
          ${CMAKE_SOURCE_DIR}/README.md
          ${CMAKE_SOURCE_DIR}/docs/SYSOP.md
          ${CMAKE_SOURCE_DIR}/docs/ARCHITECTURE.md
          ${CMAKE_SOURCE_DIR}/docs/PLATFORM.md
          ${CMAKE_SOURCE_DIR}/docs/CALLERS.md
          ${CMAKE_SOURCE_DIR}/docs/GROUPS.md
          ${CMAKE_SOURCE_DIR}/docs/RECOVERY.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT DEFINED KAVRO_VERSION)
  set(KAVRO_VERSION 1.0.0)
endif()
set(CPACK_PACKAGE_NAME kavro)
set(CPACK_PACKAGE_VERSION ${KAVRO_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bank door for BBS nodes: minutes and bytes in personal and group accounts")
set(CPACK_PACKAGE_CONTACT "KAVRO maintainers")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared-library dependencies (ncursesw, libsodium, libc) are read from
# the binary itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package carries the binary without its debugging information.
set(CPACK_STRIP_FILES ON)
include(CPack)
