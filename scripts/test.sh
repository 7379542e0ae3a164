#!/usr/bin/env bash
# Installs the dependencies, checks the C++ layout, builds everything and
# runs the whole test suite, then the concurrency tests under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
(
  cd build
  # The window tests (each under xvfb-run) measure what a person waits for in
  # a real window, so they run after the rest, a few at a time, not beside a
  # machine full of other tests.
  ctest --output-on-failure -j "$(nproc)" --timeout 600 -LE '^window$'
  ctest --output-on-failure -j 4 --timeout 600 -L '^window$'
)
bash scripts/test-tsan.sh
