#!/bin/sh
# README.md, the manual page and the Windows zip's README.txt tell the same story: README.txt
# takes its option and exit-status tables and its number forms from README.md when it is
# made, and the manual page names every option and every exit status of README.md's tables,
# and all three name the help and version forms. Exit 77 (skipped) without mandoc.
#   tests/package/check_docs_agree.sh MAN_PAGE     (the configured tessarwick.1)
set -u
cd "$(dirname "$0")/../.."
page=$1
if ! command -v mandoc >/dev/null 2>&1; then
  echo "mandoc is not installed (Debian package mandoc): documents not compared"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(tessarwick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cmake -DREADME=README.md -DTEMPLATE=doc/windows/README.txt.in -DOUTPUT="$work/README.txt" \
  -DVERSION="$version" -P packaging/windows_readme.cmake || exit 1
man=$(mandoc -T ascii "$page" | col -bx)
txt=$(tr -d '\r' < "$work/README.txt")
missing=""
# The first cell of each row of README.md's option table and of its exit-status table.
options=$(sed -n '/^| option | meaning | example |$/,/^$/p' README.md | sed -n 's/^| `\(\/[a-z]*=*\)[A-Z]*` |.*/\1/p')
statuses=$(sed -n '/^| status | meaning |$/,/^$/p' README.md | sed -n 's/^| \([0-9][0-9]*\) |.*/\1/p')
[ "$(printf '%s\n' "$options" | wc -l)" -ge 15 ] || missing="$missing [README.md's option table]"
[ "$(printf '%s\n' "$statuses" | wc -l)" -ge 6 ] || missing="$missing [README.md's exit-status table]"
man_options=$(printf '%s\n' "$man" | sed -n '/^OPTIONS$/,/^FILES$/p')
man_statuses=$(printf '%s\n' "$man" | sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p')
txt_options=$(printf '%s\n' "$txt" | sed -n '/^OPTIONS$/,/^EXAMPLES/p')
txt_statuses=$(printf '%s\n' "$txt" | sed -n '/^EXIT STATUS/,/^THE REPORT$/p')
for option in $options; do
  printf '%s\n' "$man_options" | grep -qE "^ {5}$option" || missing="$missing [man page: option $option]"
  printf '%s\n' "$txt_options" | grep -qE "^  $option" || missing="$missing [README.txt: option $option]"
done
for status in $statuses; do
  printf '%s\n' "$man_statuses" | grep -qE "^ +$status( |$)" || missing="$missing [man page: status $status]"
  printf '%s\n' "$txt_statuses" | grep -qE "^  $status " || missing="$missing [README.txt: status $status]"
done
for form in '/?' '--help' '--version' '/version'; do
  for document in README.md man README.txt; do
    case $document in
      README.md) text=$(cat README.md) ;;
      man) text=$man ;;
      README.txt) text=$txt ;;
    esac
    printf '%s\n' "$text" | grep -qF -- "$form" || missing="$missing [$document: $form]"
  done
done
if [ -n "$missing" ]; then
  echo "the documents disagree:$missing"
  exit 1
fi
echo "README.md, $page and README.txt name the same options, exit statuses and help forms"
