#!/usr/bin/env bash
# The party screens of the main menu on the demo game, under Xvfb with keys
# sent to the real window: Wren steps on the stinging flowers (she loses HP),
# the pedlar below them gives her potions and a sword; in the Items screen a
# potion heals her, in the Spells screen she casts Cure on herself, and in the
# Equip screen she takes up the sword. Each change is seen on the screen: her
# HP beside her in the target box, and the weapon and attack lines of the
# equip screen. The captures go to the folder named by E2E_KEEP (when set) for
# a person to look at, and to the build folder when the test fails.
# Usage: e2e_party_screens.sh <talemill binary> <build folder>
set -u
bin="$1"
build="${2:-/tmp}"
source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import compare convert python3
e2e_workspace
e2e_start_xvfb
run="$e2e_work/run"
keep() {
  local to="${E2E_KEEP:-}"
  [ "${1:-}" = failed ] && to="$build/e2e_party_screens"
  if [ -n "$to" ]; then mkdir -p "$to" && cp "$run"/*.png "$to"/ 2>/dev/null; fi
}
fail() { keep failed; e2e_fail "$@"; }
trap 'keep; e2e_cleanup' EXIT

# The demo game with nothing that moves by itself, so that a screen that
# stops changing has settled.
e2e_still_demo "$build"

tap() { e2e_key "$@"; }
press() {
  local key="$1" out="$2"
  shift 2
  tap "$key"
  E2E_THRESHOLD="${THRESHOLD:-0}" e2e_settled "$out" "$@" || fail "$key did not lead to a settled screen ($out)"
}
# A key, then captures into $2 until the screen differs from $3 by more than
# 20000 pixels (a screen opened or closed), for at most 10 s.
opens() {
  tap "$1"
  E2E_THRESHOLD=20000 e2e_capture_new "$2" "$3" || fail "$1 did not change the screen from $3 ($2)"
}
# The number of page pixels in the rectangle X Y W H whose glyph mask (the
# pixels that differ from the rectangle's most common colour) differs between
# two captures: a text that changed, not one that only blinks.
textchange() {
  python3 - "$@" <<'EOF'
import subprocess, sys
from collections import Counter

def page(path):
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, check=True, text=True).stdout
    w, h = map(int, size.split())
    zoom = min(w // 320, h // 200)
    ox, oy = (w - 320 * zoom) // 2, (h - 200 * zoom) // 2
    return lambda x, y: data[3 * ((oy + y * zoom) * w + ox + x * zoom):][:3]

def mask(at, x0, y0, w, h):
    cells = [(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]
    common = Counter(at(x, y) for x, y in cells).most_common(1)[0][0]
    return {c for c in cells if at(*c) != common}

a, b = page(sys.argv[1]), page(sys.argv[2])
x, y, w, h = map(int, sys.argv[3:7])
print(len(mask(a, x, y, w, h) ^ mask(b, x, y, w, h)))
EOF
}
# A key, then captures into $2 until the text in the page rectangle X Y W H
# differs from the one in $3, for at most 10 s; the last words say what failed.
retexts() {
  local key="$1" out="$2" ref="$3" n=0
  tap "$key"
  for _ in $(seq 1 50); do
    sleep 0.2
    import -window "$e2e_window" "$out" 2>/dev/null || continue
    n="$(textchange "$ref" "$out" "$4" "$5" "$6" "$7")" || continue
    [ "$n" -gt 10 ] && return 0
  done
  fail "$8 ($n pixels of text changed)"
}
# A capture once the screen has settled, overlooking the blinking cursor.
still() { E2E_STILL=400 E2E_THRESHOLD=0 e2e_settled "$1" || fail "the screen did not settle ($1)"; }

# New game: the title screen, then the meadow.
e2e_start_player "$bin" demo.rpg
cd "$run" || fail "no run folder"
convert -size 640x400 xc:black black.png
e2e_settled title.png black.png || fail "the title screen never appeared"
THRESHOLD=2000 press Return meadow.png title.png black.png

# Two steps right onto the flowers at (10, 6), a turn down to the pedlar, and
# two talks with him: two potions and two swords.
press Right walk1.png meadow.png
press Right walk2.png walk1.png
press Down facing.png walk2.png
last=facing.png
for n in 1 2; do
  press space "box$n.png" "$last"
  press space "talked$n.png" "box$n.png"
  last="talked$n.png"
done

# Items: the cursor starts on DONE; down to the first slot (the potions),
# select it, use it: the target box shows Wren's HP; use again heals her.
E2E_STILL=400 THRESHOLD=2000 press Escape menu.png "$last"
opens Return items.png menu.png
tap Down
tap Return
tap Return
still target.png
retexts Return healed.png target.png 119 16 56 8 "the potion did not change Wren's HP"
tap Escape
opens Escape menu_after_items.png healed.png

# Spells: Wren alone, so her spell screen opens at once; the list Magic, Cure,
# the target (Wren herself), and the cast.
tap Down
opens Return spells.png menu_after_items.png
tap Return
tap Return
still casting.png
retexts Return cast.png casting.png 155 16 56 8 "casting Cure did not change Wren's HP"
tap Escape
tap Escape
opens Escape menu_after_spells.png cast.png

# Equip: down past Status; the weapon slot, the sword, and it is worn.
tap Down
tap Down
opens Return equip.png menu_after_spells.png
e2e_wait_text demo.rpg "Attack@20,62" || fail "the equip screen does not name the attack"
tap Return
still choosing.png
retexts Return equipped.png equip.png 204 45 64 8 "the weapon slot does not show the sword"
n="$(textchange equip.png equipped.png 100 62 48 8)" || fail "cannot compare the attack lines"
[ "$n" -gt 10 ] || fail "the attack did not rise with the sword ($n pixels of text changed)"
tap Escape
opens Escape closed.png equipped.png

e2e_stop_player
rc=$?
[ "$rc" -eq 0 ] || { cat err.txt; fail "exit code $rc after SIGTERM"; }
echo "PASS"
