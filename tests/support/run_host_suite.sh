#!/bin/sh
# Runs a test program of the release build against a cross-built tool (tessarwick.exe
# under wine, the arm64 binary under qemu), named by TESSARWICK_TOOL and TESSARWICK_EMULATOR.
program=$1
shift
if [ ! -x "$program" ]; then
    echo "$program is missing: build the release preset first" >&2
    echo "  (cmake --preset release && cmake --build --preset release)" >&2
    exit 1
fi
exec "$program" "$@"
