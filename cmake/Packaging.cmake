# `make package`: a Debian package of the program, made by CPack from what
# `cmake --install` puts in place.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bureau-telegraph)
set(CPACK_PACKAGE_VERSION ${BT_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "Bureau Telegraph developers <telegraph@tarnwick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serverless instant messenger for an office network")
set(CPACK_PACKAGE_DESCRIPTION
    "Bureau Telegraph sends short messages between the people of one office\n"
    "network without a server: every user runs one copy, the copies find each\n"
    "other by UDP announcements and carry messages over TCP. It lives in the\n"
    "notification area, starts with the desktop session, and keeps messages,\n"
    "contacts and the To list in local data files.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries it links, found by dpkg-shlibdeps, and the plug-ins it loads:
# Qt draws the SVG icons through libqt6svg6's icon engine.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ufw")
# Files under /etc are the administrator's to change; upgrades keep changes.
file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles
     "${BT_AUTOSTART_DIR}/com.tarnwick.BureauTelegraph.desktop\n"
     "${BT_UFW_DIR}/bureau-telegraph\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})

include(CPack)
