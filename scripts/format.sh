#!/usr/bin/env bash
# Formats every C++ file of src/, tests/ and bench/ in place with the
# repository's .clang-format.
set -euo pipefail
source "$(dirname "$0")/cxx-format-files.sh"
cxx_format_files | xargs -0 -r -n 50 -P "$(nproc)" "$CLANG_FORMAT" -i --style=file
