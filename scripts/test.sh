#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan
# into build-asan/, and runs every test (unit, end-to-end and short fuzz runs).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talemill_install "${TALEMILL_PACKAGES_BUILD[@]}" "${TALEMILL_PACKAGES_PLAY[@]}" "${TALEMILL_PACKAGES_TEST[@]}"

export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

bash scripts/check_layers.sh

jobs="$(nproc)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTALEMILL_SANITIZE=ON -DTALEMILL_BENCH=ON >/dev/null
cmake --build build-asan -j"$jobs"
bash scripts/check_links.sh build-asan
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Each test binary once more as one process, its tests shuffled and repeated:
# CTest runs every test alone, which hides a test that leans on what another
# left behind. Each runs in its CTest folder (the debug log goes there).
shuffled() {
  local binary="$1" name run log
  name="$(basename "$binary")"
  run="build-asan/testrun/$name"
  log="$run/shuffled.log"
  mkdir -p "$run"
  if ! (cd "$run" && TALEMILL_BINARY_DIR="$PWD/../.." "$PWD/../../tests/$name" \
          --gtest_shuffle --gtest_repeat=2 >shuffled.log 2>&1); then
    echo "FAILED shuffled and repeated: $name (seed in $log)"
    grep -E '^Note: Randomizing|FAILED|Failure' "$log" | head -n 20
    return 1
  fi
}
export -f shuffled
find build-asan/tests -maxdepth 1 -type f -name 'test_*' -perm -u+x ! -name '*.*' -print0 |
  xargs -0 -n 1 -P "$jobs" bash -c 'shuffled "$0"'

# Short fuzz runs (clang's libFuzzer) when any fuzz target exists.
if ls fuzz/*.cpp >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTALEMILL_FUZZ=ON \
    -DTALEMILL_TESTS=OFF -DTALEMILL_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzz_all
  bash scripts/fuzz.sh build-fuzz "${TALEMILL_FUZZ_SECONDS:-20}"
fi
