#!/usr/bin/env bash
# Fails, naming each file, when a C++ file of src/, tests/ or bench/ is not
# as the repository's .clang-format lays it out. `bash scripts/format.sh`
# formats them.
set -euo pipefail
source "$(dirname "$0")/cxx-format-files.sh"
# Each batch prints the names of its unformatted files in one short write,
# so that batches running side by side do not mix their lines.
check_batch='
  out=$("$CLANG_FORMAT" --dry-run --Werror --style=file "$@" 2>&1 >/dev/null) && exit 0
  files=$(printf "%s\n" "$out" | sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
  if [ -n "$files" ]; then printf "%s\n" "$files"; else printf "%s\n" "$out" >&2; exit 1; fi'
unformatted=$(cxx_format_files | xargs -0 -r -n 40 -P "$(nproc)" sh -c "$check_batch" sh | sort)
if [ -n "$unformatted" ]; then
  echo "Not formatted ($(echo "$unformatted" | wc -l) files; bash scripts/format.sh formats them):" >&2
  echo "$unformatted" >&2
  exit 1
fi
echo "Format: every C++ file of src/, tests/ and bench/ is formatted."
