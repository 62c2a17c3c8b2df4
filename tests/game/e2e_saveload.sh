#!/usr/bin/env bash
# A saved game keeps its NPCs as they were, under Xvfb with keys sent to the
# real window: on the meadow of the demo game the hero walks up to the
# villager from above and talks to him, so that he turns to face up; the game
# is saved into the first slot from the main menu; a new player loads it from the load
# menu; the villager still faces up, as the capture of his square shows. The
# captures go to the folder named by E2E_KEEP (when set) for a person to look
# at, and to the build folder when the test fails.
# Usage: e2e_saveload.sh <talemill binary> <build folder>
set -u
bin="$1"
build="${2:-/tmp}"
source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import compare convert
e2e_workspace
e2e_start_xvfb
run="$e2e_work/run"
keep() {
  local to="${E2E_KEEP:-}"
  [ "${1:-}" = failed ] && to="$build/e2e_saveload"
  if [ -n "$to" ]; then mkdir -p "$to" && cp "$run"/*.png "$to"/ 2>/dev/null; fi
}
fail() { keep failed; e2e_fail "$@"; }
trap 'keep; e2e_cleanup' EXIT

# The demo game with nothing that moves by itself: the NPCs stand still and
# the pond is still water, so that a screen that stops changing has settled.
e2e_still_demo "$build"

differ() { e2e_differ "$@"; }
tap() { e2e_key "$@"; }
# The key, then into $2 the screen it leads to, settled: one that differs from
# each picture after it by more than $THRESHOLD pixels (0 unless set), and
# from one capture to the next by at most $STILL (0 unless set: on the map
# nothing moves; a menu's selected entry blinks).
press() {
  local key="$1" out="$2"
  shift 2
  tap "$key"
  E2E_THRESHOLD="${THRESHOLD:-0}" E2E_STILL="${STILL:-0}" e2e_settled "$out" "$@" ||
    fail "$key did not lead to a settled screen ($out)"
}
# The villager's square: tile (11, 9) of the meadow with the camera at
# (70, 60), page (150, 120), doubled in the window.
villager() { convert "$1" -crop 40x40+300+240 +repage "$2"; }

# New game: the title screen, then the meadow (no save yet, so no load menu).
e2e_start_player "$bin" demo.rpg
cd "$run" || fail "no run folder"
convert -size 640x400 xc:black black.png
e2e_settled title.png black.png || fail "the title screen never appeared"
THRESHOLD=2000 press Return meadow.png title.png black.png

# From (8, 6): three steps right and two down, to (11, 8) above the villager,
# facing down at him.
last=meadow.png
n=0
for key in Right Right Right Down Down; do
  n=$((n + 1))
  press "$key" "walk$n.png" "$last"
  last="walk$n.png"
done
villager "$last" before_villager.png

# The use key opens his box and he turns up to the hero; the second press closes it.
press space box.png "$last"
press space talked.png box.png
villager talked.png talked_villager.png
turned="$(differ before_villager.png talked_villager.png)"
[ "$turned" -gt 100 ] || fail "talking did not turn the villager ($turned pixels changed)"

# The main menu (its cursor starts on Items; three up, wrapping, is Save),
# then the save screen, whose cursor starts on CANCEL: down to the first slot,
# and the save file appears.
THRESHOLD=2000 STILL=6000 press Escape menu.png talked.png
tap Up
tap Up
tap Up
THRESHOLD=20000 STILL=6000 press Return slots.png menu.png
tap Down
tap Return
for _ in $(seq 1 100); do
  [ -s demo.sav ] && break
  sleep 0.1
done
[ -s demo.sav ] || fail "the game was not saved"
import -window "$e2e_window" saved.png
e2e_stop_player
rc=$?
[ "$rc" -eq 0 ] || { cat err.txt; fail "exit code $rc after SIGTERM"; }

# A new player: the title screen, the load menu with the save in its first slot, and
# the loaded game.
rm -f g_debug.txt
e2e_start_player "$bin" demo.rpg
cd "$run" || fail "no run folder"
e2e_settled title2.png black.png || fail "the title screen never appeared again"
THRESHOLD=20000 STILL=6000 press Return loadmenu.png title2.png black.png
THRESHOLD=20000 press Return loaded.png loadmenu.png black.png
villager loaded.png loaded_villager.png
still="$(differ talked_villager.png loaded_villager.png)"
[ "$still" -le 20 ] || fail "the loaded villager is not as saved ($still pixels differ from the saved picture)"
back="$(differ before_villager.png loaded_villager.png)"
[ "$back" -gt 100 ] || fail "the loaded villager faces down again"

e2e_stop_player
rc=$?
[ "$rc" -eq 0 ] || { cat err.txt; fail "exit code $rc after SIGTERM"; }
echo "PASS"
