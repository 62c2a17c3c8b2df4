#!/usr/bin/env bash
# Installs what is missing, builds the player in Release into build/, builds the
# bundled demo game and plays it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talemill_install "${TALEMILL_PACKAGES_BUILD[@]}" "${TALEMILL_PACKAGES_PLAY[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALEMILL_TESTS=OFF -DTALEMILL_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"

game=""
if [ -f build/demo/demo.rpg ]; then
  game=build/demo/demo.rpg
fi
exec build/talemill "$@" ${game:+"$game"}
