#!/bin/sh
# The manual page passes mandoc's lint at warning level and names every section a reader
# looks for, every option and every exit status. Exit 77 (skipped) without mandoc.
set -u
page=$1
if ! command -v mandoc >/dev/null 2>&1; then
  echo "mandoc is not installed (Debian package mandoc): manual page not checked"
  exit 77
fi
lint=$(mandoc -T lint -W warning "$page" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$lint" ]; then
  echo "mandoc -T lint -W warning $page:"
  echo "$lint"
  exit 1
fi
text=$(mandoc -T ascii "$page" | col -bx)
missing=""
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  printf '%s\n' "$text" | grep -qx "$section" || missing="$missing [section $section]"
done
# Every option as the tag of its own entry in OPTIONS.
options=$(printf '%s\n' "$text" | sed -n '/^OPTIONS$/,/^FILES$/p')
for option in /f= /hs= /vs= /ar= /fr= /br= /vbv= /cp= /pr= /lv= /ps= /cs= /all /log /demux; do
  printf '%s\n' "$options" | grep -qE "^ {5}$option" || missing="$missing [option $option]"
done
for text_part in '$, x, 0x' '&' '%' '+' -Tessarwick.log 'ffmpeg(1)' 'ffprobe(1)'; do
  printf '%s\n' "$text" | grep -qF -- "$text_part" || missing="$missing [$text_part]"
done
# Every status in the EXIT STATUS section, each as the tag of its own entry.
statuses=$(printf '%s\n' "$text" | sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p')
for status in 0 1 2 4 8 16 130 3 5 6 87 100 101 150 152 156 160 161 162; do
  printf '%s\n' "$statuses" | grep -qE "^ +$status( |$)" || missing="$missing [status $status]"
done
if [ -n "$missing" ]; then
  echo "$page lacks:$missing"
  exit 1
fi
echo "$page: lint-clean, every section, option and exit status present"
