#!/usr/bin/env bash
# Lists every #include that points from a subsystem folder to a folder above it
# in the layer order, and fails when there is one. The order is the one of the
# top CMakeLists.txt and the README's layout section, lowest first.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(engine engine/backends slices gamedata script state menus menus/browser battle explore commands game)

# The layer of a folder: its own entry, or the nearest listed parent's.
rank_of() {
  local dir=$1 i
  while [ -n "$dir" ] && [ "$dir" != "." ]; do
    for i in "${!layers[@]}"; do
      [ "${layers[$i]}" = "$dir" ] && { echo "$i"; return; }
    done
    dir=$(dirname "$dir")
  done
  echo -1
}

bad=0
for owner in "${layers[@]}"; do
  [ -d "$owner" ] || continue
  own=$(rank_of "$owner")
  for file in "$owner"/*.cpp "$owner"/*.h; do
    [ -e "$file" ] || continue
    while IFS=: read -r line target; do
      dir=$(dirname "$target")
      theirs=$(rank_of "$dir")
      if [ "$theirs" -gt "$own" ]; then
        echo "$file:$line: includes $target, from ${layers[$theirs]}, above ${layers[$own]}"
        bad=1
      fi
    done < <(grep -n -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$file" |
               sed -E 's/^([0-9]+):.*"([^"]+)"/\1:\2/')
  done
done
if [ "$bad" -ne 0 ]; then
  echo "check_layers: includes that point up the layer order (see the top CMakeLists.txt)" >&2
  exit 1
fi
echo "check_layers: every include points down the layer order"
