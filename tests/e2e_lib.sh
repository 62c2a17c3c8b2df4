# Shared pieces of the end-to-end scripts that drive the real player in a real
# window under Xvfb. Source it, then call e2e_need_tools, e2e_workspace,
# e2e_start_xvfb and e2e_start_player; everything started is stopped and the
# workspace removed when the script exits.

e2e_name="$(basename "${BASH_SOURCE[1]:-$0}" .sh)"
e2e_work=""
e2e_xvfb_pid=""
e2e_player_pid=""
e2e_window=""

e2e_fail() { echo "FAIL ($e2e_name): $*"; exit 1; }

# Skips the test when any of the tools is missing: exit code 77, which CTest
# reports as skipped (SKIP_RETURN_CODE), never as passed.
e2e_need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP ($e2e_name): $tool is not installed"; exit 77; }
  done
}

e2e_cleanup() {
  if [ -n "$e2e_player_pid" ]; then kill -KILL "$e2e_player_pid" 2>/dev/null; wait "$e2e_player_pid" 2>/dev/null; fi
  if [ -n "$e2e_xvfb_pid" ]; then kill "$e2e_xvfb_pid" 2>/dev/null; wait "$e2e_xvfb_pid" 2>/dev/null; fi
  [ -n "$e2e_work" ] && rm -rf "$e2e_work"
}

# A fresh folder for this run, with tmp/ (the player's TMPDIR) and run/ (its
# current folder); in $e2e_work.
e2e_workspace() {
  e2e_work="$(mktemp -d "${TMPDIR:-/tmp}/$e2e_name.XXXXXX")"
  mkdir -p "$e2e_work/tmp" "$e2e_work/run"
  trap e2e_cleanup EXIT
}

# Starts an X server on a display number it picks itself (so tests running at
# the same time never share one) and points DISPLAY at it.
e2e_start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$e2e_work/display" >"$e2e_work/xvfb.log" 2>&1 &
  e2e_xvfb_pid=$!
  local number=""
  for _ in $(seq 1 100); do
    number="$(tr -d '[:space:]' <"$e2e_work/display" 2>/dev/null)"
    [ -n "$number" ] && break
    sleep 0.05
  done
  [ -n "$number" ] || { cat "$e2e_work/xvfb.log"; e2e_fail "Xvfb did not start"; }
  export DISPLAY=":$number"
}

# Runs the player on a game in $e2e_work/run (its TMPDIR is $e2e_work/tmp),
# waits for the "Playing game" log line and its window; sets e2e_player_pid
# and e2e_window.
e2e_start_player() {
  local player="$1" game="$2"
  cd "$e2e_work/run" || e2e_fail "no run folder"
  # The X client libraries keep a few allocations to the end; they are not the player's.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" TMPDIR="$e2e_work/tmp" \
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$player" "$game" </dev/null >out.txt 2>err.txt &
  e2e_player_pid=$!
  for _ in $(seq 1 300); do
    grep -q "^Playing game" g_debug.txt 2>/dev/null && break
    sleep 0.1
  done
  grep -q "^Playing game" g_debug.txt 2>/dev/null || { cat err.txt; e2e_fail "no 'Playing game' line"; }
  for _ in $(seq 1 100); do
    e2e_window="$(xdotool search --onlyvisible --pid "$e2e_player_pid" 2>/dev/null | tail -n 1)"
    [ -n "$e2e_window" ] && return 0
    sleep 0.1
  done
  e2e_fail "no window"
}

# Ends the player with SIGTERM (the window-close request); its exit code.
e2e_stop_player() {
  kill -TERM "$e2e_player_pid"
  wait "$e2e_player_pid"
  local rc=$?
  e2e_player_pid=""
  return $rc
}

# A key pressed in the player's window long enough for a tick to see it, and
# released for one; what it leads to is waited for by the caller.
e2e_key() {
  xdotool keydown --window "$e2e_window" "$1"
  sleep 0.08
  xdotool keyup --window "$e2e_window" "$1"
  sleep 0.12
}

# The number of pixels that differ between two pictures.
e2e_differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# Captures the window into $1 until it differs from every picture named after
# it by more than $E2E_THRESHOLD pixels (2000 unless set), for at most 10 s,
# so each step waits for the screen it leads to.
e2e_capture_new() {
  local out="$1"
  shift
  for _ in $(seq 1 50); do
    import -window "$e2e_window" "$out" 2>/dev/null || { sleep 0.2; continue; }
    local new=1
    for old in "$@"; do
      [ "$(e2e_differ "$out" "$old")" -gt "${E2E_THRESHOLD:-2000}" ] 2>/dev/null || new=0
    done
    [ "$new" -eq 1 ] && return 0
    sleep 0.2
  done
  return 1
}

# Captures the window into $1 until two captures in a row differ in at most
# $E2E_STILL pixels (0 unless set) and the capture differs from each picture
# named after it by more than $E2E_THRESHOLD pixels (2000 unless set), for at
# most 10 s: the screen that a key leads to is there and what was under way
# (a step, a fade) is over. Where something keeps moving (an animated tile, a
# blinking cursor), E2E_STILL says how much of it to overlook.
e2e_settled() {
  local out="$1"
  shift
  import -window "$e2e_window" "$out.prev.png" 2>/dev/null
  for _ in $(seq 1 50); do
    sleep 0.2
    import -window "$e2e_window" "$out" 2>/dev/null || continue
    local done=0
    [ "$(e2e_differ "$out" "$out.prev.png")" -le "${E2E_STILL:-0}" ] 2>/dev/null && done=1
    for old in "$@"; do
      [ "$(e2e_differ "$out" "$old")" -gt "${E2E_THRESHOLD:-2000}" ] 2>/dev/null || done=0
    done
    cp "$out" "$out.prev.png"
    if [ "$done" -eq 1 ]; then
      rm -f "$out.prev.png"
      return 0
    fi
  done
  rm -f "$out.prev.png"
  return 1
}

# Builds the demo game into $e2e_work/run/demo.rpg with the build folder's
# mkgame, its wanderers standing still (none walks into a path the keys take)
# and, unless "water" is given, its pond still water, so that a screen that
# stops changing has settled.
e2e_still_demo() {
  local build="$1" demo="${TALEMILL_SOURCE_DIR:-.}/demo/demo.txt"
  local edits=(-e 's/ move=1 / move=0 /')
  [ "${2:-}" = water ] || edits+=(-e 's/legend W tile=160 /legend W tile=5 /')
  [ -f "$demo" ] || e2e_fail "no demo game description at $demo"
  sed "${edits[@]}" "$demo" >"$e2e_work/demo.txt"
  "$build/tools/mkgame" "$e2e_work/demo.txt" "$e2e_work/run/demo.rpg" >/dev/null ||
    e2e_fail "cannot build the demo game"
}

# Puts the demo game into $e2e_work/run/demo.rpg: the one the build made, or
# one built now by the fixture builder.
e2e_demo_game() {
  local build="$1"
  if [ -f "$build/demo/demo.rpg" ]; then
    cp "$build/demo/demo.rpg" "$e2e_work/run/demo.rpg"
  else
    "$build/tools/mkgame" "${TALEMILL_SOURCE_DIR:-.}/demo/demo.txt" "$e2e_work/run/demo.rpg" >/dev/null ||
      e2e_fail "cannot build the demo game"
  fi
}

# The folder of e2e_ppm.py, the PPM reader the scripts' Python checks import.
e2e_python_path="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Captures the window until it shows every text asked for in the font of the
# game GAME, for at most 10 s: labels and numbers read off a screen. Each
# wish is TEXT@X,Y in page pixels (see e2e_text.py for the forms of X and Y).
e2e_wait_text() {
  local game="$1" capture="$e2e_work/text.ppm"
  shift
  for _ in $(seq 1 50); do
    if import -window "$e2e_window" "$capture" 2>/dev/null &&
      PYTHONPATH="$e2e_python_path" python3 "$e2e_python_path/e2e_text.py" "$capture" "$game" "$@"; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}
