#!/usr/bin/env bash
# Installs what one of the two commands needs on a Debian 12 machine, and
# only what is missing, so running it again is cheap and prints nothing:
#   setup.sh run    building and running the program
#   setup.sh test   that, plus the test and benchmark tools (the default)
set -euo pipefail
cd "$(dirname "$0")/.."
profile=${1:-test}

# Building and running the program; the colour emoji font draws the page's
# emoji icons, which no other installed font has.
run_packages=(
  cmake ninja-build g++ pkg-config
  libgtk-4-dev libwebkitgtk-6.0-dev libsqlite3-dev
  nlohmann-json3-dev libsimdjson-dev libbrotli-dev
  fonts-noto-color-emoji
)
# Tests and benchmarks: test frameworks, a private X server with a window
# manager and input tools, Chromium for the page tests, the install checks.
test_packages=(
  sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox wmctrl xdotool x11-utils imagemagick dbus dbus-x11 at-spi2-core
  chromium desktop-file-utils appstream
  nodejs npm
)

case $profile in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [run|test]" >&2; exit 64 ;;
esac

missing=()
for p in "${packages[@]}"; do
  case $p in
    # Node may come from elsewhere than Debian; a working one is enough.
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ "$profile" = test ] || exit 0

# Page test tools (Playwright drives Debian's Chromium; no browser download).
if [ -f tests/page/package.json ]; then
  stamp=tests/page/node_modules/.installed-lock
  if [ ! -f "$stamp" ] || ! cmp -s tests/page/package-lock.json "$stamp"; then
    echo "setup: installing page test tools"
    (cd tests/page && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 NPM_CONFIG_UPDATE_NOTIFIER=false \
      npm ci --no-audit --no-fund --loglevel=error)
    cp tests/page/package-lock.json "$stamp"
  fi
fi
