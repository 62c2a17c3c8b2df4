#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the player need, when
# any is missing. Sourced by play.sh and test.sh.
set -euo pipefail

TALEMILL_PACKAGES_BUILD=(build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev)
TALEMILL_PACKAGES_PLAY=(fluid-soundfont-gm)
TALEMILL_PACKAGES_TEST=(xvfb xdotool imagemagick x11-utils sox timidity python3-mido lua5.4)

talemill_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}
