# The Windows build's tests, run under wine on Linux: the unit tests cross-built into one
# .exe, the Linux test programs pointed at tessarwick.exe (cross_build_tests.cmake), and the
# Windows-only suite.

include(cross_build_tests.cmake)
if(NOT cross_tests_built)
  return()
endif()

find_program(wine_server NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(wine_server NAMES wineserver)
# One prefix for every run, made once; no Mono or Gecko installer prompts in it.
set(wine_environment
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
  "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=mscoree,mshtml="
  "WINESERVER=${wine_server}"
  # Wine maps Windows names to Linux ones in the locale's character set: UTF-8, as the
  # Linux build and the tests write them.
  "LC_ALL=C.UTF-8")

# Makes the prefix if needed and keeps its wine server running between the many short runs.
add_test(NAME wine_start COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/start_wine.sh
         ${CMAKE_CROSSCOMPILING_EMULATOR} ${wine_server})
add_test(NAME wine_stop COMMAND sh -c "\"$0\" -k || true" ${wine_server})
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_environment}")

# Left out on Windows: a full disk cannot be shown by a link to /dev/full (the cli suite
# covers 101), and a death test there runs the whole test again in a new process, so the
# child patches a temporary directory of its own that the parent never sees.
add_test(NAME unit COMMAND tessarwick_unit_tests --gtest_filter=-ReportSinkDeathTest.*:ScannerDeathTest.AFileThatShrank*)

add_test(NAME windows_only COMMAND ${host_suite_runner} ${TESSARWICK_HOST_TESTS}/tessarwick_windows_tests)
set_tests_properties(unit cli real_streams windows_only agreement PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT
  "${wine_environment};${cross_tool_environment};TESSARWICK_LAUNCHER=$<TARGET_FILE:tessarwick_launcher>")

# Starts the tool with an exact command line by CreateProcessW, for the Windows-only cases,
# and shows the resources Windows reads from the .exe.
add_executable(tessarwick_launcher windows/launcher.cpp)
target_link_options(tessarwick_launcher PRIVATE -static)
target_link_libraries(tessarwick_launcher PRIVATE tessarwick_options version)
