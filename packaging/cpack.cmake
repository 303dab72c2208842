# Release packages: `cpack -G DEB` in the release build, `cpack -G ZIP` in the Windows build.
set(CPACK_PACKAGE_NAME tessarwick)
set(CPACK_PACKAGE_VENDOR "The Tessarwick developers")
set(CPACK_PACKAGE_CONTACT "The Tessarwick developers <tessarwick@example.org>"
  CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change MPEG-1/MPEG-2 video sequence headers in place")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
endif()

# Debian: tessarwick_<version>_<architecture>.deb, statically linked, so it depends on
# nothing. The layout Debian's policy asks for (compressed manual page and changelog, the
# licence as the copyright file) is made in the staging tree before it is packed.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg names the machine cpack runs on; a cross-built tool names its own architecture.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
# The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the long description.
set(CPACK_PACKAGE_DESCRIPTION "Tessarwick fixes the basic parameters of an MPEG-1 or MPEG-2 video file
without re-encoding it: picture size, aspect ratio, frame rate, bit rate,
vbv buffer size, constrained-parameters flag, profile, level, progressive
flag and chroma format. It finds the video sequence headers and the
sequence extensions after them in elementary, program and transport
streams, writes a plain-text report, and overwrites only the bits of the
fields asked for. The file's length never changes.")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian_layout.cmake)

set(CPACK_TESSARWICK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TESSARWICK_STRIP ${CMAKE_STRIP})

include(CPack)
