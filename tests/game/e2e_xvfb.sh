#!/usr/bin/env bash
# The demo game under Xvfb: after the title screen and the load menu, the first
# map is in the window as the frame drawing made the page. The page comes from
# the player's own screenshot key (F12 saves the page last shown); the window
# is captured from the X server and halved. The still parts of the picture
# (the meadow's corner, the hero at the camera's centre) must match exactly;
# the pond's animation and the fading map name may move on between the two.
# Usage: e2e_xvfb.sh <talemill binary> <build folder>
set -u
bin="$1"
build="${2:-/tmp}"
for tool in Xvfb xvfb-run xdotool import compare convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
if [ -z "${E2E_XVFB_INNER:-}" ]; then
  E2E_XVFB_INNER=1 exec xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$@"
fi

work="$(mktemp -d "$build/e2e_xvfb.XXXXXX")"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/tmp" "$work/run"
if [ -f "$build/demo/demo.rpg" ]; then
  cp "$build/demo/demo.rpg" "$work/run/demo.rpg"
else
  "$build/tools/mkgame" "${TALEMILL_SOURCE_DIR:-.}/demo/demo.txt" "$work/run/demo.rpg" >/dev/null ||
    fail "cannot build the demo game"
fi

cd "$work/run"
# X libraries keep a few allocations to the end; they are not the player's.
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

sleep 1.5
xdotool key --window "$wid" Return  # the title screen
sleep 1.0
xdotool key --window "$wid" Return  # New Game in the load menu
sleep 2.0
import -window "$wid" window.png || fail "cannot capture the window"
xdotool keydown --window "$wid" F12
sleep 0.1
xdotool keyup --window "$wid" F12
sleep 0.5
kill -TERM "$pid"
wait "$pid"
rc=$?
pid=""
[ "$rc" -eq 0 ] || { cat err.txt; fail "exit code $rc after SIGTERM"; }
[ -z "$(ls -A "$work/tmp")" ] || fail "TMPDIR not empty"
[ -f demo0000.bmp ] || fail "F12 saved no screenshot"

size="$(identify -format '%wx%h' window.png)"
[ "$size" = "640x400" ] || fail "window is $size, expected 640x400 (zoom 2)"
convert window.png -sample 50% -type TrueColor window320.png
convert demo0000.bmp -type TrueColor page.png
# Exact match on the still regions.
for region in 140x60+0+0 30x30+145+85; do
  convert window320.png -crop "$region" +repage a.png
  convert page.png -crop "$region" +repage b.png
  diff="$(compare -metric AE a.png b.png null: 2>&1)"
  [ "$diff" = "0" ] || fail "region $region differs in $diff pixels between the window and the page"
done
# The page is the map, not the title screen or a black page.
colours="$(convert page.png -format '%k' info:)"
[ "$colours" -gt 8 ] || fail "the page has only $colours colours"
echo "PASS"
