# The 64-bit Arm build's tests, run under qemu-aarch64 on an x86-64 Linux: the unit tests
# cross-built, and the Linux test programs pointed at the arm64 tool (cross_build_tests.cmake).
# Left out under the emulator, as each case says: the cases that hold or fail the run with the
# fault injector or fiu-run, which wrap the x86-64 C library.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "Tests not built: qemu-aarch64 is missing to run them (Debian: qemu-user)")
  return()
endif()
include(cross_build_tests.cmake)
if(NOT cross_tests_built)
  return()
endif()

add_test(NAME unit COMMAND tessarwick_unit_tests)
set_tests_properties(unit cli real_streams agreement PROPERTIES ENVIRONMENT "${cross_tool_environment}")
