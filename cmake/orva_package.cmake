# The Debian package (CPack DEB): the "runtime" component only, in one
# package named after the command. Build it from a Release configure with
# ORVA_WITH_SYSROOT, the testing tools and the tests off: the preset
# "package" (cmake --workflow --preset package) or tools/package.sh.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ORVA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORVA_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_VENDOR "orvaSchDelete developers")
set(ORVA_PACKAGE_MAINTAINER "orvaSchDelete developers <orvaschdelete@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${ORVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "delete scheduler projects while the daemons run
orvaSchDelete is the administrator command of the job scheduler that removes
one project, or every dated project of one month and day, from the
scheduler's file database of a subsystem while the group and job net daemons
keep running. orvaSchDelCheck, beside it, reports what an interrupted
deletion left behind.
.
The package holds both programs in /opt/QKTRorva/bin, the English message
catalog, the manual pages, bash completion and an example systemd timer for
the daily clean-up of yesterday's projects.")
# The dependencies from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

# Only the runtime component, at the root of the file system.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};runtime;/")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
