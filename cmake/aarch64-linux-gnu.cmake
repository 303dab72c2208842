# Cross-compiles the 64-bit Arm Linux tool on an x86-64 Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu); its tests run under qemu-aarch64 (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(cross_prefix aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${cross_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${cross_prefix}-g++ REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${cross_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs are linked statically, so the emulator needs no Arm C library to find.
find_program(qemu_program NAMES qemu-aarch64)
if(qemu_program)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_program})
endif()
