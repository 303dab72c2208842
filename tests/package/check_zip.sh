#!/usr/bin/env bash
# Checks the Windows release zip that `cpack -G ZIP` makes in the windows build: one folder
# holding tessarwick.exe, README.txt and LICENSE.txt, and nothing else; the two texts with
# CR LF line ends, README.txt written for a Windows user (cmd.exe, %ERRORLEVEL%, checking the
# download; nothing of Linux or of building); where wine is installed, the unpacked
# tessarwick.exe shows its usage text and its version and reports and patches a copy of a
# fixture. (The version resource and the manifest are read back by the windows suite.)
#   tests/package/check_zip.sh BUILD_DIR     (the windows build, already built)
set -euo pipefail
cd "$(dirname "$0")/../.."
fixture=$PWD/tests/fixtures/pal_dvd_4x3.m2v
if [ ! -f "$1/tessarwick.exe" ]; then
  echo "SKIPPED: no $1/tessarwick.exe (the windows preset's build): no zip checks"
  exit 0
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(tessarwick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=tessarwick-$version-win64
zip=$build/$name.zip
rm -f "$zip"
echo "--- cpack -G ZIP"
(cd "$build" && cpack -G ZIP >/dev/null) || fail "cpack -G ZIP"
[ -f "$zip" ] || fail "cpack made no $zip"
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"

# cmake reads zip archives itself, so no unzip program is needed.
entries=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$name/LICENSE.txt" "$name/README.txt" "$name/tessarwick.exe")
[ "$entries" = "$expected" ] || fail "the zip holds:
$entries
instead of:
$expected"
(cd "$work" && cmake -E tar xf "$zip")
folder=$work/$name
[ "$(tr -d '\r' < "$folder/LICENSE.txt")" = "$(cat LICENSE)" ] || fail "LICENSE.txt is not the licence"
[ "$(head -c 2 "$folder/tessarwick.exe")" = MZ ] || fail "tessarwick.exe is not a Windows program"
for text in README.txt LICENSE.txt; do
  # Every LF comes after a CR, and the file ends with a line end.
  [ "$(tr -cd '\n' < "$folder/$text" | wc -c)" = "$(grep -c $'\r$' "$folder/$text")" ] ||
    fail "$text has lines that do not end in CR LF"
  [ "$(tail -c 2 "$folder/$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$text does not end in CR LF"
done
readme=$(tr -d '\r' < "$folder/README.txt")
long=$(printf '%s\n' "$readme" | awk 'length > 79' | head -n 1)
[ -z "$long" ] || fail "README.txt has a line wider than 79 columns: $long"
for part in "Tessarwick $version for Windows" 'tessarwick /?' 'tessarwick --version' '"/f=D:\My Videos' \
  'for %%f in (*.mpg) do (' 'if errorlevel 1' 'echo %ERRORLEVEL%' 'EXIT STATUS (%ERRORLEVEL%)' \
  '-Tessarwick.log' 'read-only attribute' 'open for' "certutil -hashfile tessarwick-$version-win64.zip SHA256" \
  "Get-FileHash tessarwick-$version-win64.zip -Algorithm SHA256" 'LICENSE.txt'; do
  printf '%s\n' "$readme" | grep -qF -- "$part" || fail "README.txt lacks '$part'"
done
for linux in 'apt' 'sudo' 'bash' '$?' 'cat ' 'ffprobe' 'cmake' 'man tessarwick' '.md' 'doc/' '/usr/'; do
  if printf '%s\n' "$readme" | grep -qF -- "$linux"; then fail "README.txt speaks of '$linux'"; fi
done
echo "ok: $name.zip holds tessarwick.exe, README.txt and LICENSE.txt, both texts in CR LF"

if ! command -v wine >/dev/null; then
  echo "SKIPPED: wine is not installed (Debian packages wine wine64): tessarwick.exe not run"
  exit 0
fi
# The windows build's own wine prefix, made once by its tests (or here, if they did not run).
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# wine's own messages (a first start makes the prefix) are shown only when a run fails.
wine_log=$work/wine.log
usage=$(cd "$folder" && wine tessarwick.exe </dev/null 2>"$wine_log" | tr -d '\r') ||
  fail "tessarwick.exe without arguments: $(cat "$wine_log")"
[ "$(printf '%s\n' "$usage" | head -n 1)" = "Tessarwick build 2017.04.14" ] ||
  fail "first usage line under wine is '$(printf '%s\n' "$usage" | head -n 1)'"
[ "$(printf '%s\n' "$usage" | wc -l)" = 24 ] || fail "the usage text under wine is not 24 lines"
shown=$(cd "$folder" && wine tessarwick.exe --version </dev/null 2>"$wine_log" | tr -d '\r') ||
  fail "tessarwick.exe --version: $(cat "$wine_log")"
[ "$shown" = "Tessarwick $version build 2017.04.14" ] || fail "tessarwick.exe --version shows '$shown'"
cp "$fixture" "$folder/clip.m2v"
(cd "$folder" && wine tessarwick.exe /f=clip.m2v /ar=3 /log </dev/null 2>"$wine_log") ||
  fail "patch run under wine ended with $?: $(cat "$wine_log")"
report=$(tr -d '\r' < "$folder/clip.m2v-Tessarwick.log")
for line in "# Tessarwick build 2017.04.14" "* File: clip.m2v" "* Parameter given: /ar=3" \
  "+ Sequenceheader found at 4 (4h)" "  aspect ratio          : 2 (4:3) -> patched to 3 (16:9)" \
  "# Sequenceheader found 1, patched 1"; do
  printf '%s\n' "$report" | grep -qxF -- "$line" || fail "the report under wine lacks '$line'"
done
[ "$(cmp -l "$fixture" "$folder/clip.m2v" | wc -l)" = 1 ] || fail "the patch under wine changed more than one byte"
echo "ok: the zip's tessarwick.exe under wine: usage text, report and patch"
