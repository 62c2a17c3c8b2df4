#!/usr/bin/env bash
# The player started without a game, in a folder holding a game archive and a
# game folder, under Xvfb: the browser comes up listing both under their
# titles; Down then Enter chooses the second title and plays it; leaving its
# title screen comes back to the browser, and Escape there ends. The captures
# of the browser and of the game's first frame are kept in the build folder
# (e2e_browser_list.png, e2e_browser_game.png).
# Usage: e2e_browser.sh <talemill binary> <build folder>
set -u
bin="$(realpath "${1:?usage: e2e_browser.sh TALEMILL BUILD_DIR}")"
build="$(cd "${2:?usage: e2e_browser.sh TALEMILL BUILD_DIR}" && pwd)"
mkgame="$build/tools/mkgame"
source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import compare convert
[ -x "$mkgame" ] || e2e_fail "no fixture builder at $mkgame"
e2e_workspace
e2e_start_xvfb
run="$e2e_work/run"

"$mkgame" --default "$run/quest.rpg" >/dev/null || e2e_fail "mkgame (archive)"
printf 'title "Second Tale"\narchinym second\nbackdrop builtin:title Second\nbackdrop builtin:title Second\ngen 1 1\n' >"$e2e_work/second.txt"
"$mkgame" "$e2e_work/second.txt" "$run/second.rpgdir" --folder >/dev/null || e2e_fail "mkgame (folder)"

cd "$run" || e2e_fail "no run folder"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" TMPDIR="$e2e_work/tmp" \
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$bin" </dev/null >out.txt 2>err.txt &
e2e_player_pid=$!
for _ in $(seq 1 300); do
  e2e_window="$(xdotool search --onlyvisible --pid "$e2e_player_pid" 2>/dev/null | tail -n 1)"
  [ -n "$e2e_window" ] && break
  sleep 0.1
done
[ -n "$e2e_window" ] || { cat err.txt; e2e_fail "no window"; }

convert -size 640x400 xc:black black.png
# The browser faded in (its cursor may blink: that much is overlooked).
E2E_STILL=2000 e2e_settled list.png black.png || e2e_fail "the browser never appeared"
cp list.png "$build/e2e_browser_list.png"
grep -q "^Playing game" g_debug.txt 2>/dev/null && e2e_fail "a game started without being chosen"
[ "$(e2e_differ list.png black.png)" -gt 5000 ] || e2e_fail "the browser shows next to nothing"

# The list starts on the first title ("Fixture Game"); Down goes to "Second Tale".
e2e_key Down
e2e_key Return
for _ in $(seq 1 300); do
  grep -q "^Playing game" g_debug.txt 2>/dev/null && break
  sleep 0.1
done
line="$(tr -d '\r' <g_debug.txt | grep "^Playing game")" || { cat err.txt; e2e_fail "no 'Playing game' line"; }
case "$line" in
  "Playing game second.rpgdir (Second Tale) "*) ;;
  *) e2e_fail "played the wrong game: $line" ;;
esac
E2E_STILL=2000 e2e_settled game.png black.png list.png || e2e_fail "the game's first frame never appeared"
cp game.png "$build/e2e_browser_game.png"

# Escape on the title screen ends a browsed game: the browser comes back
# (faded in again after the game faded out), and Escape there ends the player.
e2e_key Escape
E2E_STILL=2000 e2e_settled again.png black.png game.png || e2e_fail "the browser did not come back after the game"
[ "$(e2e_differ again.png list.png)" -lt 5000 ] || e2e_fail "what came back after the game is not the browser"
e2e_key Escape
for _ in $(seq 1 100); do
  kill -0 "$e2e_player_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$e2e_player_pid" 2>/dev/null && e2e_fail "Escape in the browser did not end the player"
wait "$e2e_player_pid"
rc=$?
e2e_player_pid=""
[ "$rc" -eq 0 ] || { cat err.txt; e2e_fail "exit code $rc after Escape in the browser"; }
[ -z "$(ls -A "$e2e_work/tmp")" ] || e2e_fail "TMPDIR not empty"
echo "PASS (e2e_browser)"
