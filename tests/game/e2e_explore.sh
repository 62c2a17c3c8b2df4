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
for tool in Xvfb xvfb-run xdotool import compare convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
if [ -z "${E2E_XVFB_INNER:-}" ]; then
  E2E_XVFB_INNER=1 exec xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$@"
fi

work="$(mktemp -d "$build/e2e_explore.XXXXXX")"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  if [ -n "${E2E_KEEP:-}" ]; then mkdir -p "$E2E_KEEP" && cp "$work"/run/*.png "$E2E_KEEP"/ 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/tmp" "$work/run"
# The demo game with its two wanderers on the meadow standing still, so that
# neither can step into the path to the cottage while the keys walk it.
demo="${TALEMILL_SOURCE_DIR:-.}/demo/demo.txt"
[ -f "$demo" ] || fail "no demo game description at $demo"
sed 's/ move=1 / move=0 /' "$demo" >"$work/demo.txt"
"$build/tools/mkgame" "$work/demo.txt" "$work/run/demo.rpg" >/dev/null || fail "cannot build the demo game"

cd "$work/run"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
TMPDIR="$work/tmp" SDL_AUDIODRIVER=dummy "$bin" demo.rpg </dev/null >out.txt 2>err.txt &
pid=$!
for _ in $(seq 1 300); do
  grep -q "^Playing game" g_debug.txt 2>/dev/null && break
  sleep 0.1
done
grep -q "^Playing game" g_debug.txt || { cat err.txt; fail "no 'Playing game' line"; }
wid=""
for _ in $(seq 1 100); do
  wid="$(xdotool search --pid "$pid" 2>/dev/null | tail -n 1)"
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no window"

differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Captures the window into $1 until it differs from every picture named after
# it by more than $THRESHOLD pixels (at most 10 s).
THRESHOLD=2000
capture_new() {
  local out="$1"
  shift
  for _ in $(seq 1 50); do
    import -window "$wid" "$out" 2>/dev/null || { sleep 0.2; continue; }
    local new=1
    for old in "$@"; do
      [ "$(differ "$out" "$old")" -gt "$THRESHOLD" ] 2>/dev/null || new=0
    done
    [ "$new" -eq 1 ] && return 0
    sleep 0.2
  done
  return 1
}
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

kill -TERM "$pid"
wait "$pid"
rc=$?
pid=""
[ "$rc" -eq 0 ] || { cat err.txt; fail "exit code $rc after SIGTERM"; }
echo "PASS"
