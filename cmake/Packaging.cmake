# Debian packages of this build: `cpack -G DEB` in the build folder makes "brisallo" (the
# program, its desktop entry and its icons) and "brisallo-standins" (the stand-ins for the
# phone application and the cloud pairing service, for trying the program without them).
# Each package depends on the libraries its programs link, as dpkg-shlibdeps finds them.
set(CPACK_PACKAGE_NAME brisallo)
set(CPACK_PACKAGE_VENDOR Brisallo)
set(CPACK_PACKAGE_CONTACT "Brisallo developers <brisallo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Password safe with encrypted archives, synchronised with a phone")
# The desktop entry names the program by its installed path, so the package is built with
# the prefix it installs to, not with the build's.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL application standins)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_APPLICATION_PACKAGE_NAME brisallo)
set(CPACK_DEBIAN_STANDINS_PACKAGE_NAME brisallo-standins)
set(CPACK_DEBIAN_STANDINS_DESCRIPTION
    "Stand-ins for Brisallo's phone application and cloud pairing service")
# Packaging takes the programs as the build made them: it does not build the whole project
# (tests and benchmarks included) again first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
