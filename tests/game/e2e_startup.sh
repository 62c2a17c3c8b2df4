#!/usr/bin/env bash
# The player on a fixture game under SDL's dummy drivers, with TMPDIR and the
# current folder in a sandbox: the debug log holds the version line and the
# "Playing game" line; SIGTERM ends it with exit code 0 and an empty TMPDIR;
# two players started at once both clean up; a game folder played in place
# loses only its files ending in "tmp" or "tmd".
# Usage: e2e_startup.sh <talemill binary> <build folder>
set -u
bin="$1"
build="${2:-/tmp}"
mkgame="$build/tools/mkgame"
work="$(mktemp -d "$build/e2e_startup.XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

[ -x "$mkgame" ] || fail "no fixture builder at $mkgame"
mkdir -p "$work/tmp" "$work/run" "$work/games"
"$mkgame" --default "$work/games/quest.rpg" >/dev/null || fail "mkgame (archive)"
"$mkgame" --default "$work/games/inplace" --folder >/dev/null || fail "mkgame (folder)"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TMPDIR="$work/tmp" TEMP="$work/tmp" TMP="$work/tmp"

# Starts the player in folder $1 on game $2; the pid goes to $started.
start() {
  (cd "$1" && exec "$bin" "$2" </dev/null >"$1/out.txt" 2>"$1/err.txt") &
  started=$!
  pids+=("$started")
}

# Waits (at most 30 s) until the debug log of folder $1 has the "Playing game" line.
wait_playing() {
  for _ in $(seq 1 300); do
    grep -q "^Playing game" "$1/g_debug.txt" 2>/dev/null && return 0
    sleep 0.1
  done
  cat "$1/err.txt" 2>/dev/null
  return 1
}

# Sends SIGTERM to $1 and expects exit code 0 within 30 s.
stop() {
  kill -TERM "$1"
  for _ in $(seq 1 300); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && fail "still running 30 s after SIGTERM"
  wait "$1"
  local rc=$?
  [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM, expected 0"
}

# One player on an archive named relative to the current folder.
start "$work/run" "../games/quest.rpg"
p=$started
wait_playing "$work/run" || fail "no 'Playing game' line"
[ -n "$(ls -A "$work/tmp")" ] || fail "no per-run folder made in TMPDIR"
ls "$work/tmp"/talemill*.tmp/playing.tmp/archinym.lmp >/dev/null 2>&1 || fail "the archive was not unpacked"
stop "$p"
[ -z "$(ls -A "$work/tmp")" ] || { ls -laR "$work/tmp"; fail "TMPDIR not empty after SIGTERM"; }
log="$(tr -d '\r' <"$work/run/g_debug.txt")"
[ "$(printf '%s\n' "$log" | head -n 1)" = "TALEMILL wip 20090325.2613 gfx_sdl2 music_sdl2_mixer Linux" ] ||
  fail "the log does not start with the version line"
printf '%s\n' "$log" | grep -Eqx 'Playing game quest\.rpg \(Fixture Game\) [0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}' ||
  fail "no well-formed 'Playing game' line: $(printf '%s\n' "$log" | grep Playing)"

# Two players started at once, in the same second: each its own folder, both clean up.
mkdir -p "$work/run1" "$work/run2"
start "$work/run1" "$work/games/quest.rpg"
p1=$started
start "$work/run2" "$work/games/quest.rpg"
p2=$started
wait_playing "$work/run1" || fail "first of two: no 'Playing game' line"
wait_playing "$work/run2" || fail "second of two: no 'Playing game' line"
[ "$(ls "$work/tmp" | wc -l)" -eq 2 ] || { ls -la "$work/tmp"; fail "two players do not have two folders"; }
stop "$p1"
[ "$(ls "$work/tmp" | wc -l)" -eq 1 ] || { ls -la "$work/tmp"; fail "the first player's exit touched the other's folder"; }
ls "$work/tmp"/talemill*.tmp/playing.tmp/archinym.lmp >/dev/null 2>&1 || fail "the second player's game files are gone"
stop "$p2"
[ -z "$(ls -A "$work/tmp")" ] || { ls -laR "$work/tmp"; fail "TMPDIR not empty after two players"; }

# A game folder played in place (named with a trailing slash).
mkdir -p "$work/run3"
before="$(ls "$work/games/inplace" | sort)"
touch "$work/games/inplace/left.tmp" "$work/games/inplace/song.tmd"
start "$work/run3" "$work/games/inplace/"
p3=$started
wait_playing "$work/run3" || fail "game folder: no 'Playing game' line"
stop "$p3"
after="$(ls "$work/games/inplace" | sort)"
[ "$before" = "$after" ] || fail "the game folder changed: before [$before] after [$after]"
[ -z "$(ls -A "$work/tmp")" ] || { ls -laR "$work/tmp"; fail "TMPDIR not empty after a game folder"; }
tr -d '\r' <"$work/run3/g_debug.txt" | grep -Eq '^Playing game inplace \(Fixture Game\) ' ||
  fail "game folder: wrong 'Playing game' line"
echo "PASS"
