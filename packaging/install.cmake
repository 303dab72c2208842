# What `cmake --install` lays out: the tool, its manual page and its documents.
include(GNUInstallDirs)

# The manual page carries the package version.
configure_file(${PROJECT_SOURCE_DIR}/doc/tessarwick.1.in ${PROJECT_BINARY_DIR}/tessarwick.1 @ONLY)

if(TARGET tessarwick_installed)
  set(tessarwick_install_target tessarwick_installed)
else()
  set(tessarwick_install_target tessarwick)
endif()

if(WIN32)
  # A release zip unpacks into one folder holding the program and its documents, as
  # Windows users expect; the licence gets an extension so that it opens on a double click.
  install(TARGETS ${tessarwick_install_target} RUNTIME DESTINATION .)
  install(FILES README.md CHANGELOG.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(TARGETS ${tessarwick_install_target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/tessarwick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
