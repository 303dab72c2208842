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
  # A release zip unpacks into one folder holding the program, a README.txt written for a
  # Windows user and the licence, both with CR LF line ends and an extension, so that they
  # open in Notepad on a double click. README.txt takes its option and exit-status tables
  # from README.md, so that the two cannot drift apart.
  set(windows_readme ${PROJECT_BINARY_DIR}/README.txt)
  add_custom_command(OUTPUT ${windows_readme}
    COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md
            -DTEMPLATE=${PROJECT_SOURCE_DIR}/doc/windows/README.txt.in -DOUTPUT=${windows_readme}
            -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/packaging/windows_readme.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/windows/README.txt.in
            ${PROJECT_SOURCE_DIR}/packaging/windows_readme.cmake
    COMMENT "README.txt for the Windows zip")
  add_custom_target(windows_readme ALL DEPENDS ${windows_readme})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
  string(REPLACE "\n" "\r\n" licence_text "${licence_text}")
  file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.txt "${licence_text}")
  install(TARGETS ${tessarwick_install_target} RUNTIME DESTINATION .)
  install(FILES ${windows_readme} ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
else()
  install(TARGETS ${tessarwick_install_target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/tessarwick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
