#!/bin/sh
# Makes the wine prefix once (WINEPREFIX) and starts its server for good, so that the many
# short runs of the suites do not each start and stop one. ctest's wine_stop ends it. The
# server and wine's own background programs get no standard streams of ours: a test that
# reads a tool's output to its end would otherwise wait for them too.
set -e
wine=$1
server=$2
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the wine prefix $WINEPREFIX"
    "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
    "$server" -w
fi
# Persists until killed, and at most 10 minutes after its last client when nobody kills it.
# (A server that already runs for this prefix is kept.)
"$server" -p600 </dev/null >/dev/null 2>&1 || true
"$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1
echo "wine server running for $WINEPREFIX"
