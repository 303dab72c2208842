# Run by CPack on the staging tree before it packs it. For the .deb, gives the tree the
# layout Debian's policy asks for: the manual page, the documents and a Debian changelog
# compressed with gzip -9n, the licence as the machine-readable copyright file (and not once more as a
# separate licence file), and the binary without the sections dh_strip would remove.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docs "${root}/share/doc/tessarwick")
set(source "${CPACK_TESSARWICK_SOURCE_DIR}")

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

# gzip -9n: no name or time stamp inside, so the same file gives the same bytes.
function(compress path)
  run_checked(gzip -9nf "${path}")
endfunction()

compress("${root}/share/man/man1/tessarwick.1")

# A native package's changelog.gz is in Debian's changelog format; it points to the
# project's own changelog, which stays beside it.
file(STRINGS "${source}/CHANGELOG.md" release_line REGEX "^## \\[${CPACK_PACKAGE_VERSION}\\] - ")
string(REGEX REPLACE ".* - " "" release_date "${release_line}")
execute_process(COMMAND date -u -R -d "${release_date} 12:00" OUTPUT_VARIABLE release_time
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR release_date STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md has no dated entry for ${CPACK_PACKAGE_VERSION}")
endif()
file(WRITE "${docs}/changelog"
  "tessarwick (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Release ${CPACK_PACKAGE_VERSION}; see /usr/share/doc/tessarwick/CHANGELOG.md.gz.\n"
  "\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${release_time}\n")
compress("${docs}/changelog")
compress("${docs}/CHANGELOG.md")
compress("${docs}/README.md")

file(REMOVE "${docs}/LICENSE")
file(READ "${source}/LICENSE" licence)
string(REGEX REPLACE "^MIT License\n\n(Copyright [^\n]*)\n\n" "" licence_terms "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" licence_terms "${licence_terms}")
file(WRITE "${docs}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: tessarwick\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${licence_terms}")

# Linked statically on purpose: the package runs on any Linux of its architecture and
# depends on no other package.
file(WRITE "${root}/share/lintian/overrides/tessarwick"
  "# Linked statically on purpose, so that it depends on no other package.\n"
  "tessarwick: statically-linked-binary [usr/bin/tessarwick]\n")

run_checked("${CPACK_TESSARWICK_STRIP}" --remove-section=.comment --remove-section=.note
  --strip-unneeded "${root}/bin/tessarwick")

file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" OR path MATCHES "/bin/tessarwick$")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
