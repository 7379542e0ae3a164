#!/usr/bin/env bash
# Pictures of the real window, as a person who has used it sees it.
#
#   bash scripts/take-screenshots.sh [--home DIR] [--out DIR] BUILD_DIR VIEW-THEME...
#
# e.g. bash scripts/take-screenshots.sh build chat-dark generation-light brand-workspace-light
#
# BUILD_DIR is a build folder holding zarvo and window_tests (nothing is built
# here; a build with the window tests, whose zarvo takes a page check). VIEW
# is a view's id (chat, knowledge, generation, brand-workspace …)
# or its sidebar title (对话, 知识库 …); THEME is dark or light. The home is
# a filled one: without --home, the new user's window walk runs once with its
# home kept (signed in, a registered folder, an MCP server, memories,
# sessions); --home takes such a kept home again (the folder the walk printed
# as "kept test home …"). The themes check then walks every view in both
# themes; at each view wanted, the window is photographed (its own size, 1180×760
# and the title bar) into OUT (docs/screenshots by default) as VIEW-THEME.png.
#
# Everything runs on this machine: in a loopback-only network namespace where
# one can be made; the test home's daemon is off, and nothing here binds a port.
set -euo pipefail

checkout="$(cd "$(dirname "$0")/.." && pwd)"

# The sidebar's views: id and title.
views=(
  chat 对话 manuscripts 稿件 knowledge 知识库 memory 记忆 subjects 主体 brand-workspace 品牌
  media 媒体库 generation 生成 covers 封面工作室 archives 档案 automation 自动化 runs 任务与运行
  team 团队 advisors 智囊团 wander 漫步 cli 命令行 scheduler 定时任务 torvane Torvane
  ai-workspace AI工作区 mcp MCP skills 技能 plugins 插件 account 账号 platform-accounts 平台账号
  settings 设置 logs 日志
)

usage() {
  sed -n '4,6p' "$0" | sed 's/^# \{0,1\}//'
  exit "${1:-2}"
}

# Inside the virtual display: start the themes check, photograph each view
# wanted as it says it is ready, let every other view go on at once, and stop
# once every view wanted is taken.
if [ "${1:-}" = "--inside-display" ]; then
  shift
  zarvo="$1" root="$2" out="$3"
  shift 3
  export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share"
  export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_BACKEND=x11
  for name in http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy; do export "$name=http://127.0.0.1:9"; done
  export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
  screens="$HOME/.zarvo/spaces/default/screens"
  # The window, once it is on the screen (the page may say its first view is
  # ready before the window is shown: then it is given a moment to be drawn).
  # Sets window (its id) and shown_late.
  find_window() {
    shown_late=""
    for _ in $(seq 1 60); do
      window="$(xwininfo -root -tree | awk '/"Ovanta"/ { print $1; exit }')"
      if [ -n "$window" ] && xwininfo -id "$window" | grep -q 'Map State: IsViewable'; then return 0; fi
      shown_late=1
      sleep 0.1
    done
    return 1
  }
  # Where the window is on the screen, its title bar included and its drawn
  # shadow (the frame extents GTK names) left out, as WxH+X+Y.
  window_area() {
    local id="$1" geometry extents
    geometry="$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
      /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h, x, y }')"
    extents="$(xprop -id "$id" _GTK_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')"
    read -r w h x y <<< "$geometry"
    read -r left right top bottom <<< "${extents:-0 0 0 0}"
    echo "$((w - left - right))x$((h - top - bottom))+$((x + left))+$((y + top))"
  }
  logs="$XDG_CONFIG_HOME/Zarvo/logs"
  declare -A wanted=() handled=() earlier=()
  for shot in "$@"; do wanted["${shot%%=*}"]="${shot#*=}"; done
  # How often each view said so in the log: a view is ready once it has said
  # so more often than it had before this run (an earlier run's lines stay).
  said() { grep -rhoa 'scope=screens event=[^ ]*' "$logs" 2> /dev/null | sed 's/^scope=screens event=//' | sort | uniq -c; }
  while read -r count event; do earlier[$event]=$count; done < <(said)
  # The themes check as the window tests hand it over: the prelude, then the check.
  cat "$checkout/tests/window/checks/prelude.js" "$checkout/tests/window/checks/themes.js" > "$root/themes-check.js"
  "$zarvo" "--self-test-script=$root/themes-check.js" > "$root/screenshots-out.txt" 2> "$root/screenshots-err.txt" &
  pid=$!
  left=${#wanted[@]}
  for _ in $(seq 1 3000); do
    kill -0 "$pid" 2> /dev/null || break
    while read -r count event; do
      if [ -z "$event" ] || [ "$count" -le "${earlier[$event]:-0}" ] || [ -n "${handled[$event]:-}" ]; then continue; fi
      handled[$event]=1
      if [ -n "${wanted[$event]:-}" ]; then
        find_window || { echo "the window did not show" >&2; break 2; }
        if [ -n "$shown_late" ]; then sleep 1; else sleep 0.3; fi
        import -window root "$root/shot.png"
        convert "$root/shot.png" -crop "$(window_area "$window")" +repage -strip -define png:compression-level=9 \
          "$out/${wanted[$event]}.png"
        echo "taken $event as $out/${wanted[$event]}.png"
        left=$((left - 1))
      fi
      echo "taken" > "$screens/$event.done.txt"
    done < <(said)
    [ "$left" -gt 0 ] || break
    sleep 0.1
  done
  kill -TERM "$pid" 2> /dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  if [ "$left" -gt 0 ]; then
    echo "not shown by the themes check: $left of the views asked for (see $root/screenshots-out.txt)" >&2
    exit 1
  fi
  exit 0
fi

home="" out="$checkout/docs/screenshots"
while [ $# -gt 0 ]; do
  case "$1" in
    --home) home="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) usage 0 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage >&2
build="$(cd "$1" && pwd)"
shift
zarvo="$build/src/zarvo"
[ -x "$zarvo" ] || { echo "no zarvo in $build/src (build it first)" >&2; exit 1; }
for tool in xvfb-run import convert xwininfo xprop; do
  command -v "$tool" > /dev/null ||
    { echo "$tool is missing: xvfb-run, ImageMagick and the X utilities are needed (bash scripts/install-deps.sh)" >&2; exit 1; }
done

# Each picture asked for, as "<title>-<theme>=<file name>".
shots=()
for asked in "$@"; do
  theme="${asked##*-}" view="${asked%-*}"
  case "$theme" in dark|light) ;; *) echo "$asked: the theme is dark or light" >&2; exit 2 ;; esac
  title=""
  for ((i = 0; i < ${#views[@]}; i += 2)); do
    if [ "${views[i]}" = "$view" ] || [ "${views[i + 1]}" = "${view// /}" ]; then title="${views[i + 1]}" name="${views[i]}"; fi
  done
  [ -n "$title" ] || { echo "$asked: no such view" >&2; exit 2; }
  shots+=("$title-$theme=$name-$theme")
done

# Loopback only where a network namespace can be made.
isolated=()
if command -v ip > /dev/null && unshare --net true 2> /dev/null; then
  isolated=(unshare --net bash -c 'ip link set lo up && exec "$@"' bash)
fi

if [ -z "$home" ]; then
  tests="$(find "$build/tests" -maxdepth 2 -name window_tests -type f -perm -u+x | head -n 1)"
  [ -n "$tests" ] || { echo "no window_tests in $build/tests (build it first)" >&2; exit 1; }
  echo "filling a home: the new user's walk through the window (a few minutes)"
  walk="$(mktemp)"
  trap 'rm -f "$walk"' EXIT
  if ! (cd "$build" && ZARVO_KEEP_TEST_HOMES=1 "${isolated[@]}" "$tests" \
          --gtest_filter='NewUserWindow.SignsInChatsIndexesAFolderCallsAToolUsesAMemoryStopsAndStartsAgain' \
          > "$walk" 2>&1); then
    tail -n 40 "$walk" >&2
    echo "the new user's walk failed: no filled home" >&2
    exit 1
  fi
  home="$(sed -n 's/^kept test home //p' "$walk" | tail -n 1)"
  [ -n "$home" ] || { echo "the walk kept no home" >&2; exit 1; }
  echo "filled home: $home (give it as --home to take more pictures)"
fi
home="$(cd "$home" && pwd)"
state="$home/home/.config/Zarvo/zarvo-state.json"
[ -f "$state" ] || { echo "$home holds no test home (no home/.config/Zarvo/zarvo-state.json)" >&2; exit 1; }
# A home whose local assistant service would start binds its fixed port: not here.
if python3 -c 'import json, sys; a = json.load(open(sys.argv[1])).get("assistantState", {}); sys.exit(a.get("enabled") or a.get("autoStart"))' \
    "$state" 2> /dev/null; [ $? -eq 1 ]; then
  echo "$home starts the local assistant service (a fixed port): take a test home" >&2
  exit 1
fi

# The photograph mode's marker; done files of an earlier run would let the
# views go on before their picture.
screens="$home/home/.zarvo/spaces/default/screens"
rm -rf "$screens"
mkdir -p "$screens" "$out"
printf '%s\n' "${shots[@]%%=*}" > "$screens/wanted.txt"

"${isolated[@]}" timeout 600 xvfb-run -a -s '-screen 0 1400x900x24' \
  bash "$0" --inside-display "$zarvo" "$home" "$(cd "$out" && pwd)" "${shots[@]}"
rm -rf "$screens"
