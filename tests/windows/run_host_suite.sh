#!/bin/sh
# Runs a Linux test program of the release build against the Windows executable.
program=$1
shift
if [ ! -x "$program" ]; then
    echo "$program is missing: build the release preset first" >&2
    echo "  (cmake --preset release && cmake --build --preset release)" >&2
    exit 1
fi
exec "$program" "$@"
