#!/usr/bin/env bash
# Exploration in the demo game under Xvfb, with keys sent to the real window:
# the arrow keys walk the hero, the door of the cottage takes the party to the
# cottage map, the use key in front of the elder opens his text box and a
# second press closes it. Each step is seen in a capture of the window, kept in
# the folder named by E2E_KEEP (when set) for a person to look at.
# Usage: e2e_explore.sh <talemill binary> <build folder>
set -u
bin="$1"
build="${2:-/tmp}"
source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import compare convert
e2e_workspace
e2e_start_xvfb
keep() { if [ -n "${E2E_KEEP:-}" ]; then mkdir -p "$E2E_KEEP" && cp "$e2e_work"/run/*.png "$E2E_KEEP"/ 2>/dev/null; fi; }
trap 'keep; e2e_cleanup' EXIT

# The demo game with its two wanderers on the meadow standing still, so that
# neither can step into the path to the cottage while the keys walk it, and
# the pond still water, so that a screen that stops changing has settled.
e2e_still_demo "$build"
e2e_start_player "$bin" demo.rpg
wid="$e2e_window"
fail() { e2e_fail "$@"; }
differ() { e2e_differ "$@"; }
# A key, then the screen it leads to, settled, into $2: one that differs from
# each picture after it by more than $THRESHOLD pixels (0 unless set).
step() {
  local key="$1" out="$2"
  shift 2
  e2e_key "$key"
  E2E_THRESHOLD="${THRESHOLD:-0}" e2e_settled "$out" "$@"
}
# The part of a capture where the text box is drawn (y 4 to 36 of the page, doubled).
boxarea() { convert "$1" -crop 624x64+8+8 +repage "$2"; }

convert -size 640x400 xc:black black.png
e2e_settled title.png black.png || fail "the title screen never appeared"
# Without a save there is no load menu: Enter starts a new game on the meadow.
THRESHOLD=2000 step Return meadow.png black.png title.png || fail "the map never appeared"

# The hero starts at (8, 6) on the meadow: one step up scrolls the map under it.
THRESHOLD=500 step Up walked.png meadow.png || fail "the up arrow did not walk the hero"

# Along the path to the cottage's door at (14, 3): each step changes the screen.
last=walked.png
for n in 1 2 3 4 5 6 7; do
  key=Right
  [ "$n" -eq 7 ] && key=Up
  step "$key" "path$n.png" "$last" || fail "step $n to the door did not walk the hero"
  last="path$n.png"
done
# Onto the door: the cottage, faded in, differs from the meadow everywhere.
THRESHOLD=20000 step Up cottage.png black.png "$last" || fail "the door did not take the party to the cottage"

# In the cottage at its door (4, 7): six steps up to the north wall (row 1),
# right to (6, 1), then down, which the elder standing at (6, 2) refuses: the
# hero faces him.
last=cottage.png
for n in 1 2 3 4 5 6; do
  step Up "north$n.png" "$last" || fail "step $n toward the north wall did not walk the hero"
  last="north$n.png"
done
step Right east1.png "$last" || fail "the hero did not walk right"
step Right east2.png east1.png || fail "the hero did not walk right again"
step Down before.png east2.png || fail "the hero did not turn to the elder"
boxarea before.png before_box.png

THRESHOLD=8000 step space box.png before.png || fail "the use key opened no text box"
boxarea box.png box_box.png
opened="$(differ before_box.png box_box.png)"
[ "$opened" -gt 8000 ] || fail "the use key opened no text box (the box area changed in $opened pixels)"
# The text of the box: its two lines of edged text bring colours of their own.
colours="$(convert box_box.png -format '%k' info:)"
[ "$colours" -gt 3 ] || fail "the text box shows no text ($colours colours)"

THRESHOLD=8000 step space closed.png box.png || fail "the second press did not close the text box"
boxarea closed.png closed_box.png
left="$(differ before_box.png closed_box.png)"
[ "$left" -lt 2000 ] || fail "the second press did not close the text box ($left pixels still differ)"

e2e_stop_player
rc=$?
[ "$rc" -eq 0 ] || { cat err.txt; fail "exit code $rc after SIGTERM"; }
echo "PASS"
