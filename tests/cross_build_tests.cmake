# What the cross builds (windows, linux-arm64) test alike: the unit tests cross-built into one
# static program that runs under the emulator, and the release build's Linux test programs
# (cli, real streams, agreement) pointed at the cross-built tool under the emulator
# (TESSARWICK_EMULATOR, TESSARWICK_TOOL). Each suite is one ctest entry, so the emulator
# starts once per test program, not once per test. Leaves cross_tests_built false when
# GoogleTest's sources are missing.
set(cross_tests_built FALSE)

# Debian's googletest package ships GoogleTest's sources; built here with the cross compiler.
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
  message(STATUS "Tests not built: GoogleTest's sources are missing (Debian: googletest)")
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} googletest EXCLUDE_FROM_ALL)

add_library(tessarwick_test_support STATIC support/test_files.cpp support/report_lines.cpp)
target_link_libraries(tessarwick_test_support PUBLIC tessarwick_core tessarwick_options GTest::gtest)
target_include_directories(tessarwick_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(tessarwick_test_support PUBLIC
  TESSARWICK_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

file(GLOB unit_sources CONFIGURE_DEPENDS unit/*_test.cpp)
add_executable(tessarwick_unit_tests ${unit_sources} unit/allocation_counter.cpp)
target_link_libraries(tessarwick_unit_tests PRIVATE tessarwick_test_support GTest::gtest_main)
target_link_options(tessarwick_unit_tests PRIVATE -static)

# The Linux programs that drive the cli, real-stream and agreement suites.
set(TESSARWICK_HOST_TESTS "${CMAKE_SOURCE_DIR}/build/release/tests" CACHE PATH
    "Directory of the Linux test programs (the release preset's build)")
set(host_suite_runner sh ${CMAKE_CURRENT_SOURCE_DIR}/support/run_host_suite.sh)
add_test(NAME cli COMMAND ${host_suite_runner} ${TESSARWICK_HOST_TESTS}/tessarwick_cli_tests)
add_test(NAME real_streams COMMAND ${host_suite_runner} ${TESSARWICK_HOST_TESTS}/tessarwick_real_stream_tests)
add_test(NAME agreement COMMAND ${host_suite_runner} ${TESSARWICK_HOST_TESTS}/tessarwick_agreement_tests)
# Without ffmpeg every real-stream test skips itself; ctest then shows the entry as skipped.
# The pattern only matches an output that ends with the list of skipped tests, so a run in
# which anything failed still shows as failed.
set_tests_properties(real_streams PROPERTIES SKIP_REGULAR_EXPRESSION
    "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
set(cross_tool_environment
  "TESSARWICK_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
  "TESSARWICK_TOOL=$<TARGET_FILE:tessarwick>")
set(cross_tests_built TRUE)
