#!/usr/bin/env bash
# The demo game under Xvfb: after the title screen and the load menu, the first
# map is in the window as the frame drawing made the page. The page comes from
# the player's own screenshot key (F12 saves the page last shown); the window
# is captured from the X server and halved. The two agree but for what moves
# on between them (the pond's animation, the fading map name, wandering NPCs),
# and the hero stands at the camera's centre in both.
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

# Pixels that differ between two pictures.
differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Captures the window into $1 until it differs from every picture named after
# it (at most 10 s), so each step waits for the screen it leads to.
capture_new() {
  local out="$1"
  shift
  for _ in $(seq 1 50); do
    import -window "$wid" "$out" 2>/dev/null || { sleep 0.2; continue; }
    local new=1
    for old in "$@"; do
      [ "$(differ "$out" "$old")" -gt 2000 ] 2>/dev/null || new=0
    done
    [ "$new" -eq 1 ] && return 0
    sleep 0.2
  done
  return 1
}
convert -size 640x400 xc:black black.png
capture_new title.png black.png || fail "the title screen never appeared"
sleep 0.5
xdotool key --window "$wid" Return  # the title screen
capture_new menu.png black.png title.png || fail "the load menu never appeared"
sleep 0.5
xdotool key --window "$wid" Return  # New Game in the load menu
capture_new map.png black.png title.png menu.png || fail "the map never appeared"
sleep 1.0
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
# The two pictures are some ticks apart: the pond's animation, the fading map
# name and the wandering NPCs may have moved on. Those aside, they agree.
mask=(-fill black -draw "rectangle 100,100 200,160" -draw "rectangle 0,174 319,190")
convert window320.png "${mask[@]}" a.png
convert page.png "${mask[@]}" b.png
diff="$(differ a.png b.png)"
[ "$diff" -le 3200 ] || fail "the window and the page differ in $diff of 64000 pixels"
# The hero at the camera's centre, in both.
convert window320.png -crop 20x20+150+90 +repage a.png
convert page.png -crop 20x20+150+90 +repage b.png
[ "$(differ a.png b.png)" -le 40 ] || fail "the hero's square differs between the window and the page"
[ "$(convert b.png -format '%k' info:)" -gt 3 ] || fail "no hero at the centre of the page"
# The page is the map, not the title screen or a black page.
colours="$(convert page.png -format '%k' info:)"
[ "$colours" -gt 8 ] || fail "the page has only $colours colours"
echo "PASS"
