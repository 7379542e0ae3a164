#!/bin/sh
# The symbols the program exports for its window module: every dynamic
# symbol of the module (what it calls, and the inline and template code it
# holds a copy of) that the back end defines, as a linker dynamic list.
# The program exports these alone, so the lookup of each symbol of the
# libraries the window opens (WebKitGTK, GTK and theirs) first meets a small
# table in the program instead of every symbol of the back end.
#
# usage: window_imports.sh <nm> <window module> <back-end archive> <list>
set -eu
nm="$1"
module="$2"
archive="$3"
list="$4"
"$nm" -g --defined-only --format=just-symbols "$archive" 2>/dev/null | LC_ALL=C sort -u > "$list.defined"
"$nm" -D --format=just-symbols "$module" | sed 's/@.*//' | LC_ALL=C sort -u > "$list.module"
{
  echo "{"
  LC_ALL=C comm -12 "$list.defined" "$list.module" | sed 's/.*/  "&";/'
  echo "};"
} > "$list.new"
rm -f "$list.defined" "$list.module"
mv "$list.new" "$list"
