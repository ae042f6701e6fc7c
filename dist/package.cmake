# The Debian package, made by `cpack -G DEB` in the build folder
# (scripts/package.sh does it from a clean build): mireway_1.0.0_amd64.deb
# with everything `cmake --install` puts in place under /usr, the programs
# stripped, Depends from dpkg-shlibdeps and the font the exporter reads.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mireway)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "board ad for a dial-up BBS, in the terminal, for callers and for DOS")
# The long description under the summary; CPack indents it, and an empty
# line is a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "mireway is a board ad: a short scripted show that advertises the mireway
dial-up bulletin board on an 80x25 colour text screen. The screen fades to
black through the palette, a framed line-art panel waits for a key, and the
board's name and number follow.

This package holds three programs: mireway plays the show in the terminal
it is started from (in 24-bit, 256 or 16 colours, through the terminal's
own palette where it reports one); mireway-door shows it to a board's
callers as a DOOR32.SYS door, a telnet service (hardened systemd socket and
service units included) or an SSH login; mireway-export writes it out as
ANSI art, PNG pictures, an animated GIF, an asciicast and a web page.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "mireway maintainers <mireway@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The exporter draws its pictures and its page with the VGA ROM fonts
# fonts-pc installs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-pc")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_MIREWAY_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/dist/debian)
set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_MIREWAY_DEBIAN_DIR}/stage.cmake)
include(CPack)
