#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (<build>/fuzz/fuzz_*) for SECONDS
# seconds each on a copy of its seed corpus (fuzz/corpus/<name>/), under
# AddressSanitizer and UBSan. Fails when any target finds a crash, a leak, a
# timeout or undefined behaviour; the failing inputs are kept in
# <build>/fuzz/findings/. Prints each target's inputs per second. The files
# the targets write live in memory (/dev/shm) where there is such a folder.
# Usage: scripts/fuzz.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build-fuzz}")"
seconds="${2:-20}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

shopt -s nullglob
targets=()
for bin in "$build"/fuzz/fuzz_*; do
  [[ -f "$bin" && -x "$bin" ]] && targets+=("$bin")
done
if (( ${#targets[@]} == 0 )); then
  echo "fuzz.sh: no fuzz targets in $build/fuzz (build the fuzz_all target first)" >&2
  exit 1
fi

if [[ -d /dev/shm && -w /dev/shm ]]; then
  work="$(mktemp -d /dev/shm/talemill-fuzz.XXXXXX)"
else
  work="$(mktemp -d)"
fi
trap '[[ -n "${TALEMILL_FUZZ_KEEP:-}" ]] || rm -rf "$work"' EXIT
findings="$build/fuzz/findings"
mkdir -p "$findings"

failed=()
for bin in "${targets[@]}"; do
  target="$(basename "$bin")"
  name="${target#fuzz_}"
  corpus="$work/corpus-$name"
  run="$work/run-$name"
  mkdir -p "$corpus" "$run/tmp"
  for seeds in "fuzz/corpus/$name" "fuzz/corpus/$target"; do
    if [[ -d "$seeds" ]]; then
      cp -R "$seeds"/. "$corpus"/
    fi
  done
  echo "== $target: ${seconds}s on $(find "$corpus" -type f | wc -l) seed(s)"
  # Each target runs in a folder of its own, with its temporary files there.
  # The CPU time it used is kept too: on a busy machine the inputs per second
  # of the clock understate what one worker does.
  status=0
  TIMEFORMAT="%U %S"
  { time (cd "$run" && TMPDIR="$run/tmp" "$bin" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$target-" -print_final_stats=1 "$corpus" >"$run/log.txt" 2>&1) ; } \
    2>"$run/cpu.txt" || status=$?
  if (( status == 0 )); then
    grep -E '^(stat::number_of_executed_units|Done)' "$run/log.txt" || true
    # libFuzzer's last status line ("#N DONE ... exec/s: R ...") has the rate.
    awk -v target="$target" -v cpu="$(cat "$run/cpu.txt")" '
         /DONE/ { for (i = 1; i < NF; ++i) if ($i == "exec/s:") rate = $(i + 1) }
         /^stat::number_of_executed_units:/ { runs = $2 }
         END {
           split(cpu, t, " ")
           used = t[1] + t[2]
           if (rate != "") printf "rate %s: %s inputs/s, %d inputs per CPU second\n", target, rate, (used > 0 ? runs / used : 0)
         }' "$run/log.txt"
  else
    echo "!! $target failed; its output ends:" >&2
    tail -n 60 "$run/log.txt" >&2
    failed+=("$target")
  fi
done

if (( ${#failed[@]} > 0 )); then
  echo "fuzz.sh: findings in ${failed[*]} (inputs kept in $findings)" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} target(s) ran clean"
