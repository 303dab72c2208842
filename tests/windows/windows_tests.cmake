# The Windows build's tests, run under wine on Linux. The unit tests are cross-built into one
# .exe; the cli and real-stream suites are the Linux test programs of the release build,
# pointed at tessarwick.exe under wine (TESSARWICK_EMULATOR, TESSARWICK_TOOL). Each suite is
# one ctest entry, so wine starts once per test program, not once per test.

# Debian's libgtest-dev ships GoogleTest's sources; built here with the cross compiler.
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -Wno-error)

add_library(tessarwick_test_support STATIC support/test_files.cpp support/report_lines.cpp)
target_link_libraries(tessarwick_test_support PUBLIC tessarwick_core GTest::gtest)
target_include_directories(tessarwick_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(tessarwick_test_support PUBLIC
  TESSARWICK_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

file(GLOB unit_sources CONFIGURE_DEPENDS unit/*_test.cpp)
add_executable(tessarwick_unit_tests ${unit_sources} unit/allocation_counter.cpp)
target_link_libraries(tessarwick_unit_tests PRIVATE tessarwick_test_support GTest::gtest_main)
target_link_options(tessarwick_unit_tests PRIVATE -static)

# The Linux programs that drive the cli and real-stream suites.
set(TESSARWICK_HOST_TESTS "${CMAKE_SOURCE_DIR}/build/release/tests" CACHE PATH
    "Directory of the Linux test programs (the release preset's build)")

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

set(host_suite_runner sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_host_suite.sh)
add_test(NAME cli COMMAND ${host_suite_runner} ${TESSARWICK_HOST_TESTS}/tessarwick_cli_tests)
add_test(NAME real_streams COMMAND ${host_suite_runner} ${TESSARWICK_HOST_TESTS}/tessarwick_real_stream_tests)
add_test(NAME windows_only COMMAND ${host_suite_runner} ${TESSARWICK_HOST_TESTS}/tessarwick_windows_tests)
set(tool_environment
  "TESSARWICK_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
  "TESSARWICK_TOOL=$<TARGET_FILE:tessarwick>"
  "TESSARWICK_LAUNCHER=$<TARGET_FILE:tessarwick_launcher>")
set_tests_properties(unit cli real_streams windows_only PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_environment};${tool_environment}")
set_tests_properties(real_streams PROPERTIES SKIP_REGULAR_EXPRESSION
    "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

# Starts the tool with an exact command line by CreateProcessW, for the Windows-only cases,
# and shows the resources Windows reads from the .exe.
add_executable(tessarwick_launcher windows/launcher.cpp)
target_link_options(tessarwick_launcher PRIVATE -static)
target_link_libraries(tessarwick_launcher PRIVATE version)
