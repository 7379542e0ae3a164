#!/usr/bin/env bash
# Lists the program's functions that the window's start runs, into
# src/start_functions.txt: the link puts them together at the front of the
# program's code (see src/CMakeLists.txt).
#
#   bash scripts/start-functions.sh BUILD_DIR [HOME...]
#
# BUILD_DIR is a Release build holding src/zarvo and bench/libfirst_reply_probe.so
# (which notes the window's first answer to its page). Each HOME (a data home
# as a person has it, e.g. one with a long chat history; a fresh empty one
# when none is given) gets one start of the window under callgrind, on a
# display of its own (Xvfb), until HOLD_S seconds (default 60: under callgrind
# the program runs some fifty times slower) after the first answer. The
# list is every function of the program any of these starts ran, in the order
# callgrind first met it. Run it again when the start changes much: a function
# missing from the list still works, it only sits elsewhere in the code.
set -euo pipefail

checkout="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: bash $0 BUILD_DIR [HOME...]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
shift
zarvo="$build/src/zarvo"
probe="$build/bench/libfirst_reply_probe.so"
for tool in valgrind Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ -x "$zarvo" ] && [ -f "$probe" ] || { echo "$build has no src/zarvo or bench/libfirst_reply_probe.so" >&2; exit 1; }

work="$(mktemp -d)"
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

homes=("$@")
if [ ${#homes[@]} -eq 0 ]; then
  mkdir -p "$work/home"
  homes=("$work/home")
fi

mkfifo "$work/display"
exec 3<>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 3>&3 &
xvfb=$!
read -r -t 20 display <&3 || { echo "Xvfb made no display" >&2; exit 1; }
exec 3>&-

n=0
for home in "${homes[@]}"; do
  n=$((n + 1))
  mark="$work/first-answer.$n"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    DISPLAY=":$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    ZARVO_BENCH_FIRST_REPLY_FILE="$mark" LD_PRELOAD="$probe" \
    valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no --dump-line=no \
    --callgrind-out-file="$work/callgrind.$n" "$zarvo" >"$work/run.$n.log" 2>&1 &
  run=$!
  for _ in $(seq 600); do
    [ -s "$mark" ] && break
    kill -0 "$run" 2>/dev/null || break
    sleep 0.5
  done
  [ -s "$mark" ] || { echo "no first answer from the window ($home)" >&2; kill "$run" 2>/dev/null; exit 1; }
  sleep "${HOLD_S:-60}"
  kill -TERM "$run"
  wait "$run" || true
  [ -s "$work/callgrind.$n" ] || { echo "callgrind wrote nothing ($home)" >&2; exit 1; }
done

python3 - "$checkout/src/start_functions.txt" "$work"/callgrind.* <<'EOF'
import re, sys
out, seen = sys.argv[1], {}
for path in sys.argv[2:]:
    ob = cob = None
    for line in open(path, errors="replace"):
        if line.startswith("ob="):
            ob = line[3:].strip()
        elif line.startswith("cob="):
            cob = line[4:].strip()
        elif line.startswith(("fn=", "cfn=")):
            called = line.startswith("cfn=")
            where = (cob or ob) if called else ob
            cob = None
            if where and where.endswith("/src/zarvo"):
                name = re.sub(r"'\d+$", "", line.split("=", 1)[1].strip())
                if not name.startswith("0x") and " " not in name:
                    seen.setdefault(name, None)
with open(out, "w") as f:
    f.write("".join(name + "\n" for name in seen))
print("%d functions -> %s" % (len(seen), out))
EOF
