# SPDX-License-Identifier: MIT
# The Debian package (cpack -G DEB in the build folder): what `cmake --install` puts under
# /usr, runtime dependencies computed from the binaries and Qt's Wayland platform; fonts,
# Qt's translations and the opener of web addresses recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tintora)
set(CPACK_PACKAGE_VENDOR "The Tintora developers")
set(CPACK_PACKAGE_CONTACT "The Tintora developers <tintora@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tintora.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "colour every character of a forum post, fading between two colours")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tintora gives every character of a text its own colour, stepping from a\n"
       "start colour towards an end colour, and shows the result live as forum\n"
       "code (a colour tag around every character, copied with one button) and as\n"
       "a preview in a browser pane. tintora-render does the same on the command\n"
       "line.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform as a plugin, which dpkg-shlibdeps cannot see: the Wayland one is
# named (X11's comes with libqt6gui6). Without it the window does not start in a Wayland
# session that has no XWayland. CPack adds the libraries' dependencies to this list.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland")
# The window's font (a Tahoma with the design's metrics), a font for its Chinese
# captions, Qt's own texts (dialogs, menus) in the user's language, and xdg-open, which
# opens the maker's page in the user's browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wine, fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
