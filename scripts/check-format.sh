#!/usr/bin/env bash
# Fails, naming each file, when a C++ file of src/, tests/ or bench/ is not
# as the repository's .clang-format lays it out. `bash scripts/format.sh`
# formats them.
set -euo pipefail
source "$(dirname "$0")/cxx-format-files.sh"
unformatted=$(cxx_format_files | xargs -0 -r -n 50 -P "$(nproc)" sh -c '
  for f; do "$CLANG_FORMAT" --dry-run --Werror --style=file "$f" >/dev/null 2>&1 || echo "$f"; done' sh | sort)
if [ -n "$unformatted" ]; then
  echo "Not formatted ($(echo "$unformatted" | wc -l) files; bash scripts/format.sh formats them):" >&2
  echo "$unformatted" >&2
  exit 1
fi
echo "Format: every C++ file of src/, tests/ and bench/ is formatted."
