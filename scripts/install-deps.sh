#!/usr/bin/env bash
# Installs every package that building, running and testing zarvo needs on a
# fresh Debian 12 machine. Safe to run again: apt skips what is installed.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential g++ cmake ninja-build ccache mold lld pkg-config git clang-format
  nlohmann-json3-dev libasio-dev
  libsqlite3-dev libcurl4-openssl-dev curl libcpp-httplib-dev
  libzstd-dev zstd libxxhash-dev libbrotli-dev libssl-dev libsodium-dev
  libre2-dev libzip-dev zlib1g-dev libhowardhinnant-date-dev tzdata libmd4c-dev libmd4c-html0-dev
  libpugixml-dev poppler-utils libpng-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev libstb-dev libcairo2-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libnotify-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick x11-utils xdotool fonts-noto-cjk librsvg2-bin
  bubblewrap ffmpeg
  libpulse-dev libsndfile1-dev pulseaudio pulseaudio-utils
  )


missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The front end is built with node and npm. A machine that already has them
# (from any source) keeps its own; otherwise Debian's are installed.
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
fi

# The front end's packages (Preact, and TypeScript and Vite to build it),
# exactly as the lock file names them.
(cd "$(dirname "$0")/../frontend" && npm ci --no-audit --no-fund)

# The MCP reference servers the MCP tests run, exactly as their lock file
# names them; nothing is fetched while the tests run.
(cd "$(dirname "$0")/../tests/mcp/fixtures" && npm ci --no-audit --no-fund)
