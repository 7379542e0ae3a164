#!/usr/bin/env bash
# Sourced by format.sh and check-format.sh: the C++ files the style holds
# (src/, tests/ and bench/: *.cpp, *.h, *.hpp, as git tracks them) and the
# clang-format that formats them. The style is Debian 12's clang-format 14;
# another major version lays some lines out differently, so it is refused.
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cxx_format_files() {
  git ls-files -z -- 'src/*.cpp' 'src/*.h' 'src/*.hpp' 'tests/*.cpp' 'tests/*.h' 'tests/*.hpp' \
    'bench/*.cpp' 'bench/*.h' 'bench/*.hpp'
}

CLANG_FORMAT=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
if [ -z "$CLANG_FORMAT" ]; then
  echo "clang-format not found: bash scripts/install-deps.sh installs it" >&2
  exit 1
fi
if ! "$CLANG_FORMAT" --version | grep -qE 'version 14\.'; then
  echo "$("$CLANG_FORMAT" --version) is not clang-format 14, which the style is written for" \
    "(set CLANG_FORMAT to a clang-format 14)" >&2
  exit 1
fi
export CLANG_FORMAT
