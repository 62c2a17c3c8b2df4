#!/usr/bin/env bash
# Lists every symbol that a library of the build folder uses and that only a
# library above it in the layer order defines, and fails when there is one.
# The static libraries of one program can hide such a call (an object of the
# higher library may already be linked for another reason), so this reads the
# libraries' own symbol tables instead of relying on the link alone.
set -euo pipefail
build=${1:-build-asan}
cd "$(dirname "$0")/.."
layers=(engine backends slices gamedata script state menus browser battle explore commands game)

declare -A owner
for i in "${!layers[@]}"; do
  lib="$build/lib${layers[$i]}.a"
  [ -f "$lib" ] || continue
  while read -r symbol; do
    owner[$symbol]=$i
  done < <(nm --defined-only -g "$lib" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}')
done

bad=0
for i in "${!layers[@]}"; do
  lib="$build/lib${layers[$i]}.a"
  [ -f "$lib" ] || continue
  while read -r symbol; do
    [ -n "$symbol" ] || continue
    at=${owner[$symbol]:-}
    if [ -n "$at" ] && [ "$at" -gt "$i" ]; then
      echo "${layers[$i]} uses $(c++filt "$symbol") from ${layers[$at]}, above it"
      bad=1
    fi
  done < <(nm -u "$lib" 2>/dev/null | awk 'NF >= 2 {print $NF}' | sort -u)
done
if [ "$bad" -ne 0 ]; then
  echo "check_links: calls that go up the layer order (see the top CMakeLists.txt)" >&2
  exit 1
fi
echo "check_links: every library uses only those below it"
