# Two Debian packages from the install components, made in a configured build with
#     cpack -G DEB
# glimmerboards (component "door"): the door, the gallery tool, their manual pages and
# the demo door directory. libgatewick-dev (component "dev"): the kit's headers and
# library, its CMake and pkg-config files, the door author's guide, the example door.
set(GATEWICK_PACKAGE_MAINTAINER "ANSI Glimmerboards maintainers <maintainers@glimmerboards.example.org>"
    CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmerboards)
set(CPACK_PACKAGE_VENDOR "ANSI Glimmerboards")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${GATEWICK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL door dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Depends from the shared libraries the programs use, where dpkg-shlibdeps is there to
# find them; else the libraries' Debian packages named by hand.
find_program(GW_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(GW_FILE_COMMAND file)  # cpack finds the programs with it
if(GW_DPKG_SHLIBDEPS AND GW_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_DOOR_PACKAGE_DEPENDS
      "libc6, libgcc-s1, libstdc++6, libtelnet2, libansilove1, libgd3")
endif()

set(CPACK_DEBIAN_DOOR_PACKAGE_NAME glimmerboards)
set(CPACK_DEBIAN_DOOR_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_DOOR_DESCRIPTION "BBS door showing a gallery of ANSI screens
ANSI Glimmerboards is a door for bulletin board systems on Linux. The BBS
starts it for one caller on one node, over standard input and output, an
inherited socket, a TCP connection back to the BBS, a telnet listener or a
serial line, with one of ten drop-file formats (DOOR.SYS, DOOR32.SYS,
DORINFOx.DEF, PCBOARD.SYS and others). The caller pages through a gallery
of ANSI art screens in code page 437; the sysop watches on a console view
with a status bar and function keys, and the drop file goes back to the BBS
with the minutes left.
.
This package holds the door, glimmer_gallery (the sysop's tool to keep the
gallery catalogue and preview its screens as pictures), their manual pages
and a demonstration door directory.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libgatewick-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# What a door built on the static kit links besides it (libtelnet, libutil from the C
# library), and pkg-config, which GatewickConfig.cmake uses to find libtelnet.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libc6-dev, libtelnet-dev, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "cmake")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Gatewick, a kit for writing BBS doors in C++
Gatewick is the door kit ANSI Glimmerboards is built on. A door written with
it reads the BBS's drop file (ten formats), talks to the caller over any of
the lines a Linux BBS hands over, keeps the time limit, inactivity and
carrier, gives the sysop a console view with a status bar, chat and shell,
and writes the drop file back at the end.
.
This package holds the headers, the static library, the CMake package
(find_package(Gatewick)) and the pkg-config file (gatewick), a manual page
for each group of calls (man gatewick; man get_input and the like), the
drop files' lines in gatewick-dropfiles(5), the door author's guide and a
small example door.")

# What Debian wants of every package that a cmake --install has no use for: manual
# pages compressed, static libraries without debugging sections, a copyright file and
# a changelog in the package's own directory.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/staging.cmake.in
               ${CMAKE_BINARY_DIR}/debian-staging.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/debian-staging.cmake)

include(CPack)
