# What the release installs (GNUInstallDirs: the programs in bin, the manual pages and the desktop
# entries with their icon under share, the copyright file and the changelog in the documentation
# folder) and the Debian package CPack makes of it: `cpack -G DEB` in the build folder. The package's
# dependencies are computed from the programs' shared libraries.
install(TARGETS adintro appform radplay oplrender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_PACKAGE_NAME vyo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Veylan Order")
set(CPACK_PACKAGE_CONTACT "Veylan Order <vyo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Veylan Order demo-group release: VGA intro, application form, RAD player")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The Veylan Order's 1990s DOS release, rebuilt for Linux on an emulated PC
(VGA, AdLib FM chip, timer, keyboard, BIOS) shown in a window or a terminal:
adintro, the VGA advertisement intro for the Wraiths BBS with its FM tune;
appform, the group's 80 x 50 text-mode application form; radplay, a player
for Reality AdLib Tracker (RAD v1) modules; oplrender, which renders OPL2
register scripts with the same FM chip emulation.")
# Not games: an intro to watch, a form to fill in and two tools for FM music.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # vyo_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from dpkg-shlibdeps (dpkg-dev)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)

# The copyright file in Debian's machine-readable format, its holder and the Expat terms taken from
# LICENSE, formatted as the format's paragraphs want them (each line indented, an empty line a dot).
set(licence_file ${PROJECT_SOURCE_DIR}/LICENSE)
set(changelog ${PROJECT_SOURCE_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence_file} ${changelog})
file(READ ${licence_file} licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n(.*Permission is hereby granted.*)$")
  message(FATAL_ERROR "${licence_file}: no copyright line followed by the Expat terms")
endif()
set(VYO_COPYRIGHT ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*(Permission is hereby granted)" "\\1" terms "${CMAKE_MATCH_2}")
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " VYO_EXPAT_TERMS "${terms}")
set(doc_dir ${CMAKE_BINARY_DIR}/doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${doc_dir}/copyright @ONLY)

# The changelog, Debian's for a native package: its newest entry is this version's, compressed with
# gzip -9n as Debian's policy asks.
file(STRINGS ${changelog} newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^${CPACK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${changelog}: the newest entry is not ${CPACK_PACKAGE_NAME} ${PROJECT_VERSION}'s: ${newest}")
endif()
add_custom_command(
  OUTPUT ${doc_dir}/changelog.gz
  COMMAND ${GZIP} -9n -c ${changelog} > ${doc_dir}/changelog.gz
  DEPENDS ${changelog}
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${doc_dir}/changelog.gz)
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
