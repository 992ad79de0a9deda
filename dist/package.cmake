# The Debian package (script/package runs cpack -G DEB): the installed files under
# /usr, the dependencies found by dpkg-shlibdeps from the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Karvel")
set(CPACK_PACKAGE_CONTACT "${ZIDER_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Game Boy ROM lister that checks cartridge headers")
set(CPACK_PACKAGE_DESCRIPTION
    "Karvel II Zider 5 is a desktop tool for Game Boy and Game Boy Color
collectors. Every ROM file dropped on its window becomes a row: the cartridge
header decoded and both the header checksum and the global checksum verified.
A hand-kept list of known games names the rows, and the list exports as CSV or
HTML.

The command-line lister zider5-scan prints the same list without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZIDER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZIDER_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every menu, box and row is Japanese: without a font that holds its glyphs they draw
# as empty boxes. IPA Gothic is the one the program asks for by name; the others
# hold the same glyphs, and fontconfig falls back to them. cpack adds the libraries
# dpkg-shlibdeps finds to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
# DAT names hold simplified Chinese too (homebrew titles), which the Japanese fonts
# lack; and F3 opens gb.dat through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The licence travels in /usr/share/doc/zider5/copyright, Debian's place for it.

include(CPack)
