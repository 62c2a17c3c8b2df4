#!/usr/bin/env bash
# A battle in the demo game under Xvfb, with keys sent to the real window: the
# hero steps up to the sparring partner beside the start, talks to him, and
# closing his text box starts the battle against two slimes; the use key
# attacks and confirms the target until the victory display shows the gold and
# experience, one more press ends it and the party is back on the meadow.
# Captures of the battle, the victory display and the map after it are kept
# in the folder named by E2E_KEEP (when set) for a person to look at.
# Usage: e2e_battle.sh <talemill binary> <build folder>
set -u
bin="$1"
build="${2:-/tmp}"
source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import compare convert python3
e2e_workspace
e2e_start_xvfb
keep() { if [ -n "${E2E_KEEP:-}" ]; then mkdir -p "$E2E_KEEP" && cp "$e2e_work"/run/*.png "$E2E_KEEP"/ 2>/dev/null; fi; }
trap 'keep; e2e_cleanup' EXIT

# The demo game with its wanderers standing still, so that none walks into
# the hero's way, and its pond still water, which the map comparisons
# after the battle would otherwise count.
e2e_still_demo "$build"
e2e_start_player "$bin" demo.rpg
wid="$e2e_window"
fail() { e2e_fail "$@"; }
differ() { e2e_differ "$@"; }
# One key press long enough for a tick to see it, then $2 seconds (0.45 unless given).
tap() {
  xdotool keydown --window "$wid" "$1"
  sleep 0.08
  xdotool keyup --window "$wid" "$1"
  sleep "${2:-0.45}"
}
# The meadow (page rows 0..129, doubled), where the map pictures are
# compared.
maparea() { convert "$1" -crop 640x260+0+0 +repage "$2"; }
# The sky below the heroes' bars (page x 30..109, y 20..49, doubled), where
# only the victory display draws.
skyarea() { convert "$1" -crop 160x60+60+40 +repage "$2"; }

convert -size 640x400 xc:black black.png
# Each key waits for the screen it leads to, faded in and holding still (the
# demo has nothing that moves by itself), however slowly the build runs.
e2e_settled title.png black.png || fail "the title screen never appeared"
# Without a save there is no load menu: Enter starts a new game on the meadow.
tap Return 0.2
E2E_THRESHOLD=2000 e2e_settled meadow.png black.png title.png || fail "the map never appeared"

# The hero starts at (8, 6); the sparring partner stands at (6, 6). One step
# left, then a push against him turns the hero to face him.
tap Left 0.2
E2E_THRESHOLD=500 e2e_settled walked.png meadow.png || fail "the left arrow did not walk the hero"
tap Left 0.2
e2e_settled facing.png || fail "the screen did not settle after the push"
maparea facing.png facing_map.png
tap space 0.2
E2E_THRESHOLD=8000 e2e_settled talk.png facing.png || fail "the use key opened no text box"
maparea talk.png talk_map.png
[ "$(differ talk_map.png facing_map.png)" -gt 8000 ] || fail "the use key opened no text box"

# Closing the box starts the battle: a fade to white, then the backdrop with
# the slimes and the hero.
tap space 0.2
E2E_THRESHOLD=20000 e2e_capture_new fadeout.png facing.png talk.png || fail "closing the box started no battle"
# The battle fades in through the palette (after the flash, which may hold
# still for a moment as one colour); its picture counts once it holds still
# but for the blinking menu cursor.
for _ in 1 2 3 4 5 6; do
  E2E_STILL=4000 e2e_settled battle.png facing.png || fail "the battle screen never settled"
  [ "$(convert battle.png -format %k info:)" -gt 16 ] && break
  sleep 0.3
done
[ "$(differ battle.png facing.png)" -gt 40000 ] || fail "the battle screen looks like the map"
skyarea battle.png battle_sky.png

# The hero's menu is open while its cursor entry blinks (page x 228..307,
# y 9..16, doubled): only then does the use key choose the attack and confirm
# its target, so no press can fall into the victory display by chance. The
# battle is fought until the victory display covers the sky with its box.
menuopen() {
  local first="$e2e_work/menu0.png"
  import -window "$wid" -crop 160x16+456+18 +repage "$first"
  for n in 1 2 3; do
    sleep 0.04
    import -window "$wid" -crop 160x16+456+18 +repage "$e2e_work/menu$n.png"
    [ "$(differ "$first" "$e2e_work/menu$n.png")" -gt 40 ] 2>/dev/null && return 0
  done
  return 1
}
# The victory display: the sky covered, the rest still the battle's picture.
victoryshown() {
  import -window "$wid" now.png
  skyarea now.png now_sky.png
  [ "$(differ now_sky.png battle_sky.png)" -gt 2500 ] || return 1
  [ "$(differ now.png battle.png)" -lt "$(differ now.png facing.png)" ] || fail "the battle ended without a victory display"
}
won=0
presses=0
for _ in $(seq 1 200); do
  if victoryshown; then won=1; break; fi
  if menuopen; then
    # A change in the menu's place may also be the victory display arriving.
    if victoryshown; then won=1; break; fi
    tap Return 0.3
    presses=$((presses + 1))
  else
    sleep 0.2
  fi
done
[ "$won" -eq 1 ] || fail "no victory display after $presses presses of the use key"
[ "$presses" -ge 2 ] || fail "the battle was won without the hero's turn ($presses presses)"
e2e_wait_text demo.rpg "Gold!@*,16" || fail "the victory display does not name the gold"
sleep 0.3
import -window "$wid" victory.png
rm -f now.png now_sky.png

# Each further press moves the display on; after the gold and experience
# (and any level-up) it ends and the party is back on the meadow, where the
# hero still faces the partner.
# Each press waits for the screen it leads to to hold still (but for the
# heroes' victory poses), so no press falls on the map after the battle.
back=0
for _ in $(seq 1 6); do
  tap Return 0.2
  E2E_STILL=8000 e2e_settled after.png || import -window "$wid" after.png
  maparea after.png after_map.png
  if [ "$(differ after_map.png facing_map.png)" -lt 3000 ]; then back=1; break; fi
done
[ "$back" -eq 1 ] || fail "the battle did not return to the map"

e2e_stop_player
rc=$?
[ "$rc" -eq 0 ] || { cat err.txt; fail "exit code $rc after SIGTERM"; }
echo "PASS"
