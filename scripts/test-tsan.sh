#!/usr/bin/env bash
# Builds the concurrency tests with ThreadSanitizer (the `tsan` preset, in
# build-tsan) and runs them: core's (the blocking pool, the dispatcher's
# threads), the SQLite write turn and the child processes (helpers), the
# store writer (app_state), the memory index (memory), the media runtime
# and the scheduler's leases. A data race fails the test that has it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)"
ctest --preset tsan
