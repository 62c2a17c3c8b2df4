#!/usr/bin/env bash
# The demo game under Xvfb: after the title screen and the load menu, the first
# map is in the window as the frame drawing made the page. The page comes from
# the player's own screenshot key (F12 saves the page last shown); the window
# is captured from the X server and halved. The demo's wanderers stand still
# and its pond is still water, so the two agree but for the map name, which
# may be gone from the later one; the hero stands at the camera's centre in
# both.
# Usage: e2e_xvfb.sh <talemill binary> <build folder>
set -u
bin="$1"
build="${2:-/tmp}"
source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import compare convert identify
e2e_workspace
e2e_start_xvfb

e2e_still_demo "$build"
e2e_start_player "$bin" demo.rpg
work="$e2e_work"
wid="$e2e_window"
fail() { e2e_fail "$@"; }
differ() { e2e_differ "$@"; }

convert -size 640x400 xc:black black.png
e2e_settled title.png black.png || fail "the title screen never appeared"
# Without a save there is no load menu: Enter starts a new game; the map
# counts once it has faded in and holds still.
e2e_key Return
e2e_settled map.png black.png title.png || fail "the map never appeared"
import -window "$wid" window.png || fail "cannot capture the window"
e2e_key F12
for _ in $(seq 1 50); do
  [ -s demo0000.bmp ] && break
  sleep 0.1
done
e2e_stop_player
rc=$?
[ "$rc" -eq 0 ] || { cat err.txt; fail "exit code $rc after SIGTERM"; }
[ -z "$(ls -A "$work/tmp")" ] || fail "TMPDIR not empty"
[ -f demo0000.bmp ] || fail "F12 saved no screenshot"

size="$(identify -format '%wx%h' window.png)"
[ "$size" = "640x400" ] || fail "window is $size, expected 640x400 (zoom 2)"
convert window.png -sample 50% -type TrueColor window320.png
convert demo0000.bmp -type TrueColor page.png
# The two pictures are some ticks apart: the map name may have gone in
# between, and the pond's square is left out as well. Those aside, they agree.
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
