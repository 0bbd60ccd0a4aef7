# The Debian package, made by CPack from this build folder:
#
#   cmake --build build --target package      (build/brisko-desk_<version>_<arch>.deb)
#
# CPack rather than a debian/ folder with debhelper: the package is made from the very build
# the tests ran against, in seconds, so the test suite builds and checks it on every run; a
# debhelper build would compile the whole program a second time. What debhelper would add is
# asked for here by name: the dependencies from the libraries' shlibs (dpkg-shlibdeps),
# stripped programs, md5sums, the copyright file and changelog, and maintainer scripts.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisko-desk)
set(CPACK_PACKAGE_VENDOR "The Brisko developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desk cat that keeps you out of endless-scroll pages")
# Lines of at most 80 characters, as dpkg shows them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Brisko is a desk guard with a cat. Once a second it reads the address of the"
  "tab in front in your browser, and when that tab shows a site you asked to be"
  "kept from (short videos, reels, an endless feed), an animated cat runs across"
  "the desktop to the browser window and swats the tab shut. Each closed tab is"
  "counted."
  ""
  "It sees Firefox and the browsers of the Chromium family through a small"
  "extension of its own. This package adds the extension to Debian's Firefox ESR"
  "and Chromium for every user, and tells Firefox, Chromium, Google Chrome and"
  "Microsoft Edge where its helper is.")

# Installed below /usr, with the files outside it (the browsers' folders) in place too.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# The program, the browsers' files and the package's own documents, in one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program browsers documentation)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRISKO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The browsers it is made for; it works without one installed and waits for one.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firefox-esr | chromium")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/package/postinst ${CMAKE_BINARY_DIR}/package/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
