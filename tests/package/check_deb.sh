#!/usr/bin/env bash
# Checks what a user of the release build gets: the tree `cmake --install` lays out, and
# the Debian package `cpack -G DEB` makes -- its control data and files, lintian's verdict,
# and the packaged program unpacked with dpkg-deb -x and run on a fixture. Run as root on
# Debian, it also installs the package with dpkg -i, runs tessarwick from the PATH, opens
# its manual page, and purges it again, leaving the system as it was.
#   tests/package/check_deb.sh BUILD_DIR [ARCHITECTURE]
# BUILD_DIR is the release build, already built (Debian architecture amd64), or the
# linux-arm64 build (arm64), whose program runs under qemu-aarch64 and is not installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
architecture=${2:-amd64}
emulator=()
[ "$architecture" = arm64 ] && emulator=(qemu-aarch64)
fixture=tests/fixtures/pal_dvd_4x3.m2v
work=$(mktemp -d)
installed_here=no
cleanup() {
  if [ "$installed_here" = yes ]; then dpkg --purge tessarwick >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
skip() { echo "SKIPPED: $*"; }

version=$(sed -n 's/^project(tessarwick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

# The packaged program, run where it lies: the usage text, then a report run and a patch
# run on a copy of a fixture.
check_program() {
  local program=$1 where=$2
  local usage
  usage=$("${emulator[@]}" "$program" | tr -d '\r') || fail "$where: usage run failed"
  [ "$(printf '%s\n' "$usage" | head -n 1)" = "Tessarwick build 2017.04.14" ] ||
    fail "$where: first usage line is '$(printf '%s\n' "$usage" | head -n 1)'"
  [ "$(printf '%s\n' "$usage" | wc -l)" = 24 ] || fail "$where: usage text is not 24 lines"
  local run=$work/run
  rm -rf "$run" && mkdir "$run" && cp "$fixture" "$run/clip.m2v"
  (cd "$run" && "${emulator[@]}" "$program" /f=clip.m2v /log) || fail "$where: report run ended with $?"
  local report
  report=$(tr -d '\r' < "$run/clip.m2v-Tessarwick.log")
  for line in "# Tessarwick build 2017.04.14" "* File: clip.m2v" "+ Sequenceheader found at 4 (4h)" \
    "  aspect ratio          : 2 (4:3) -> not patched" "# Sequenceheader found 1, patched 0"; do
    printf '%s\n' "$report" | grep -qxF -- "$line" || fail "$where: report lacks '$line'"
  done
  cmp -s "$fixture" "$run/clip.m2v" || fail "$where: a report run changed the file"
  (cd "$run" && "${emulator[@]}" "$program" /f=clip.m2v /ar=3 /log) || fail "$where: patch run ended with $?"
  grep -qF "  aspect ratio          : 2 (4:3) -> patched to 3 (16:9)" "$run/clip.m2v-Tessarwick.log" ||
    fail "$where: the patch run does not report the patch"
  [ "$(cmp -l "$fixture" "$run/clip.m2v" | wc -l)" = 1 ] || fail "$where: the patch changed more than one byte"
  echo "ok: $where: usage text, report run and patch run"
}

echo "--- cmake --install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for path in bin/tessarwick share/man/man1/tessarwick.1 share/doc/tessarwick/README.md \
  share/doc/tessarwick/LICENSE share/doc/tessarwick/CHANGELOG.md; do
  [ -f "$work/prefix/$path" ] || fail "cmake --install lays out no $path"
done
grep -q "^\.Os Tessarwick $version\$" "$work/prefix/share/man/man1/tessarwick.1" ||
  fail "the installed manual page does not carry version $version"
check_program "$work/prefix/bin/tessarwick" "installed tree"

if ! command -v dpkg-deb >/dev/null; then
  skip "dpkg-deb is not installed: no Debian package checks"
  exit 0
fi

echo "--- cpack -G DEB"
deb=$build/tessarwick_${version}_${architecture}.deb
rm -f "$deb"
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB"
[ -f "$deb" ] || fail "cpack made no $deb"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tessarwick ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture is '$(field Architecture)'"
[ -z "$(field Depends)" ] || fail "the package depends on '$(field Depends)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"

listing=$(dpkg-deb -c "$deb")
for entry in "-rwxr-xr-x root/root .* ./usr/bin/tessarwick" \
  "-rw-r--r-- root/root .* ./usr/share/man/man1/tessarwick.1.gz" \
  "-rw-r--r-- root/root .* ./usr/share/doc/tessarwick/copyright" \
  "-rw-r--r-- root/root .* ./usr/share/doc/tessarwick/changelog.gz" \
  "-rw-r--r-- root/root .* ./usr/share/doc/tessarwick/README.md.gz" \
  "-rw-r--r-- root/root .* ./usr/share/doc/tessarwick/CHANGELOG.md.gz"; do
  printf '%s\n' "$listing" | grep -qE -- "^$entry\$" || fail "the package lacks $entry"
done
if printf '%s\n' "$listing" | grep -vE '^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) root/root '; then
  fail "entries above have other owners or permissions than Debian's"
fi
echo "ok: control data, files, owners and permissions"

if command -v lintian >/dev/null; then
  # Errors and warnings fail; info and pedantic tags are shown.
  lintian_status=0
  lintian_output=$(lintian --fail-on error,warning --info --pedantic "$deb" 2>&1) || lintian_status=$?
  printf '%s\n' "$lintian_output" | grep -v "running with root privileges" || true
  [ "$lintian_status" = 0 ] || fail "lintian"
  echo "ok: lintian"
else
  skip "lintian is not installed (Debian package lintian)"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/tessarwick
if command -v readelf >/dev/null; then
  ! readelf -l "$program" | grep -q INTERP || fail "the packaged program is not statically linked"
  ! readelf -S "$program" | grep -q '\.symtab' || fail "the packaged program is not stripped"
fi
check_program "$program" "unpacked package"
if command -v man >/dev/null; then
  page=$(MANPAGER=cat MANWIDTH=80 man -l "$root/usr/share/man/man1/tessarwick.1.gz" 2>/dev/null </dev/null) ||
    fail "man -l on the packaged manual page"
  printf '%s\n' "$page" | grep -q "EXIT STATUS" || fail "the packaged manual page does not show"
fi

if [ "$architecture" != "$(dpkg --print-architecture 2>/dev/null)" ]; then
  skip "dpkg -i / dpkg --purge cycle: the package is for $architecture"
  exit 0
fi
if [ "$(id -u)" != 0 ] || [ ! -f /etc/debian_version ] || ! command -v dpkg >/dev/null; then
  skip "dpkg -i / dpkg --purge cycle: needs root on Debian"
  exit 0
fi
status=$(dpkg-query -W -f '${Status}' tessarwick 2>/dev/null || true)
if { [ -n "$status" ] && [ "$status" != "unknown ok not-installed" ]; } ||
  [ -e /usr/bin/tessarwick ] || [ -e /usr/share/doc/tessarwick ]; then
  skip "dpkg -i / dpkg --purge cycle: tessarwick is already on this system; left as it is"
  exit 0
fi
echo "--- dpkg -i"
installed_here=yes
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >/dev/null || fail "dpkg -i"
[ "$(command -v tessarwick)" = /usr/bin/tessarwick ] || fail "tessarwick is not /usr/bin/tessarwick on the PATH"
check_program tessarwick "tessarwick from the PATH"
if [ -f /usr/share/man/man1/tessarwick.1.gz ] && command -v man >/dev/null; then
  page=$(MANPAGER=cat PAGER=cat MANWIDTH=80 man tessarwick 2>/dev/null </dev/null) || fail "man tessarwick"
  for text in "change the sequence headers of MPEG-1 and MPEG-2" "EXIT STATUS" "/vbv=n"; do
    printf '%s\n' "$page" | grep -qF -- "$text" || fail "man tessarwick does not show '$text'"
  done
  echo "ok: man tessarwick"
elif [ ! -f /usr/share/man/man1/tessarwick.1.gz ]; then
  skip "man tessarwick: dpkg left the manual page out (a path-exclude in /etc/dpkg/dpkg.cfg.d)"
else
  skip "man tessarwick: man-db is not installed"
fi
dpkg -r tessarwick >/dev/null || fail "dpkg -r"
dpkg --purge tessarwick >/dev/null 2>&1 || fail "dpkg --purge"
installed_here=no
status=$(dpkg-query -W -f '${Status}' tessarwick 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] || fail "dpkg still knows tessarwick: $status"
for path in /usr/bin/tessarwick /usr/share/man/man1/tessarwick.1.gz /usr/share/doc/tessarwick \
  /usr/share/lintian/overrides/tessarwick; do
  [ ! -e "$path" ] || fail "$path is left after the purge"
done
echo "ok: dpkg -i, tessarwick from the PATH, dpkg -r and --purge leave nothing behind"
