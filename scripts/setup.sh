#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine, and only
# what is missing, so running it again is cheap.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config
  libgtk-4-dev libwebkitgtk-6.0-dev libsqlite3-dev sqlite3
  nlohmann-json3-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox wmctrl xdotool x11-utils imagemagick dbus dbus-x11 at-spi2-core
  chromium desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
command -v node >/dev/null 2>&1 || missing+=(nodejs)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -q
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# Debian's nodejs ships npm separately; other builds bundle it.
if ! command -v npm >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends npm
fi

# Page test tools (Playwright drives Debian's Chromium; no browser download).
if [ -f tests/page/package.json ]; then
  stamp=tests/page/node_modules/.installed-lock
  if [ ! -f "$stamp" ] || ! cmp -s tests/page/package-lock.json "$stamp"; then
    echo "setup: installing page test tools"
    (cd tests/page && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    cp tests/page/package-lock.json "$stamp"
  fi
fi
