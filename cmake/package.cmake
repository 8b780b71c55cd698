# The Debian package: `cpack -G DEB` in the build directory packs what the
# install rules install under /usr into talvor_VERSION-1_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TALVOR developers")
set(CPACK_PACKAGE_CONTACT "TALVOR developers <talvor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "caller log analyser for VESK bulletin boards")
# Lines of the long description; CPack indents them for the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "TALVOR reads the caller log of a bulletin board that runs the VESK host"
  "software and keeps statistics of its calls, for all time and for the"
  "current day. Each run reads only the records added since the previous"
  "one and rewrites two 80-column text reports that the board can show its"
  "callers; it can also list the callers whose calls were dropped. It is"
  "meant to run from cron or a systemd timer in the board's directory."
  "."
  "Its companion talvor-trends reads the history that TALVOR keeps and"
  "writes text bulletins of the calls by day, month and hour, a web page"
  "that needs no other file, and the exact figures for a metrics collector,"
  "a spreadsheet (CSV) or other programs (JSON).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
