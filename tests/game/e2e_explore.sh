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
# neither can step into the path to the cottage while the keys walk it.
demo="${TALEMILL_SOURCE_DIR:-.}/demo/demo.txt"
[ -f "$demo" ] || e2e_fail "no demo game description at $demo"
sed 's/ move=1 / move=0 /' "$demo" >"$e2e_work/demo.txt"
"$build/tools/mkgame" "$e2e_work/demo.txt" "$e2e_work/run/demo.rpg" >/dev/null || e2e_fail "cannot build the demo game"
e2e_start_player "$bin" demo.rpg
wid="$e2e_window"
fail() { e2e_fail "$@"; }
differ() { e2e_differ "$@"; }
capture_new() { E2E_THRESHOLD="$THRESHOLD" e2e_capture_new "$@"; }
THRESHOLD=2000

# One key press long enough for a tick to see it, then time for the step (5 ticks).
tap() {
  xdotool keydown --window "$wid" "$1"
  sleep 0.08
  xdotool keyup --window "$wid" "$1"
  sleep "${2:-0.45}"
}
# Waits until two captures half a second apart agree (a fade is over), into $1.
settled() {
  import -window "$wid" "$1.prev.png"
  for _ in $(seq 1 20); do
    sleep 0.5
    import -window "$wid" "$1"
    [ "$(differ "$1" "$1.prev.png")" -lt 300 ] 2>/dev/null && { rm -f "$1.prev.png"; return 0; }
    cp "$1" "$1.prev.png"
  done
  return 1
}
# The part of a capture where the text box is drawn (y 4 to 36 of the page, doubled).
boxarea() { convert "$1" -crop 624x64+8+8 +repage "$2"; }

convert -size 640x400 xc:black black.png
capture_new title.png black.png || fail "the title screen never appeared"
sleep 0.5
tap Return 0.2
capture_new menu.png black.png title.png || fail "the load menu never appeared"
sleep 0.5
tap Return 0.2
capture_new meadow.png black.png title.png menu.png || fail "the map never appeared"
sleep 1.5
import -window "$wid" meadow.png

# The hero starts at (8, 6) on the meadow: one step up scrolls the map under it.
tap Up
THRESHOLD=500
capture_new walked.png meadow.png || fail "the up arrow did not walk the hero"

# Along the path to the cottage's door at (14, 3).
for _ in 1 2 3 4 5 6; do tap Right; done
tap Up
tap Up
THRESHOLD=20000
capture_new fade.png meadow.png walked.png || fail "the door did not take the party to the cottage"
settled cottage.png || fail "the cottage never settled"
[ "$(differ cottage.png walked.png)" -gt 20000 ] || fail "the door did not take the party to the cottage"

# In the cottage at its door (4, 7): up against the north wall (row 1), right
# to (6, 1), then down, which the elder standing at (6, 2) refuses: the hero
# faces him.
xdotool keydown --window "$wid" Up
sleep 2.5
xdotool keyup --window "$wid" Up
sleep 0.4
tap Right
tap Right
tap Down
settled before.png || fail "the cottage never settled"
boxarea before.png before_box.png

tap space 0.8
import -window "$wid" box.png
boxarea box.png box_box.png
opened="$(differ before_box.png box_box.png)"
[ "$opened" -gt 8000 ] || fail "the use key opened no text box (the box area changed in $opened pixels)"
# The text of the box: its two lines of edged text bring colours of their own.
colours="$(convert box_box.png -format '%k' info:)"
[ "$colours" -gt 3 ] || fail "the text box shows no text ($colours colours)"

tap space 0.8
import -window "$wid" closed.png
boxarea closed.png closed_box.png
left="$(differ before_box.png closed_box.png)"
[ "$left" -lt 2000 ] || fail "the second press did not close the text box ($left pixels still differ)"

e2e_stop_player
rc=$?
[ "$rc" -eq 0 ] || { cat err.txt; fail "exit code $rc after SIGTERM"; }
echo "PASS"
