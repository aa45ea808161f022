# What the release installs (GNUInstallDirs: the programs in bin, the manual pages and the desktop
# entries with their icon under share) and the Debian package CPack makes of it: `cpack -G DEB` in the
# build folder. The package's dependencies are computed from the programs' shared libraries.
install(TARGETS adintro appform radplay oplrender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_PACKAGE_NAME vyo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Veylan Order")
set(CPACK_PACKAGE_CONTACT "Veylan Order <vyo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VyO demo-group release: VGA intro, application form, RAD player")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The Veylan Order's 1990s DOS release, rebuilt for Linux on an emulated PC
(VGA, AdLib FM chip, timer, keyboard, BIOS) shown in a window or a terminal:
adintro, the VGA advertisement intro for the Wraiths BBS with its FM tune;
appform, the group's 80 x 50 text-mode application form; radplay, a player
for Reality AdLib Tracker (RAD v1) modules; oplrender, which renders OPL2
register scripts with the same FM chip emulation.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # vyo_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from dpkg-shlibdeps (dpkg-dev)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
