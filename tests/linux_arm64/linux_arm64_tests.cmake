# The 64-bit Arm build's tests, run under qemu-aarch64 on an x86-64 Linux: the unit tests
# cross-built, and the Linux test programs pointed at the arm64 tool (cross_build_tests.cmake).
# Left out under the emulator, as each case says: the fault injectors (they wrap the x86-64
# C library), and the cases that need the native binary.
include(cross_build_tests.cmake)
if(NOT cross_tests_built)
  return()
endif()

add_test(NAME unit COMMAND tessarwick_unit_tests)
set_tests_properties(unit cli real_streams agreement PROPERTIES ENVIRONMENT "${cross_tool_environment}")
