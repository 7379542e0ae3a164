#!/usr/bin/env bash
# The runtime probe's scenarios against the zarvo just built in build/, each
# with a throwaway home; in a network namespace of their own (loopback only)
# where one can be made, so nothing they start reaches past this machine.
# A scenario that fails makes the probe, and so this script, fail. The home
# holds what a person sets up in the window (an MCP server, a writing-style
# skill); a scenario is skipped only for what this machine lacks (no node,
# the MCP test servers not installed), and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
probe=(build/src/zarvo_runtime_probe --output-dir "$out/runs" run-all --provider live)
if command -v ip > /dev/null && unshare --net true 2> /dev/null; then
  where="a loopback-only network namespace"
  unshare --net bash -c 'ip link set lo up && exec "$@"' bash "${probe[@]}" > "$out/summary.json"
else
  where="this machine's network"
  "${probe[@]}" > "$out/summary.json"
fi
skipped="$(sed -n 's/^  "skippedCount": \([0-9]*\).*/\1/p' "$out/summary.json")"
echo "runtime probe against the app, in $where: no scenario failed ($skipped of them skipped, each with its reason)"
if [ "$skipped" != "0" ]; then
  grep -o 'Live probe `[^`]*` skipped: [^"]*' "$out/summary.json" | sort -u || true
fi
