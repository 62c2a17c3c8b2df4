#!/usr/bin/env bash
# A real window under Xvfb: the page presented at zoom 2 must appear in the
# 640x400 window pixel for pixel, and a key sent to the window must reach the
# key table. Arguments: the talemill binary and the build folder.
set -u
build="$(cd "${2:?usage: e2e_window.sh TALEMILL BUILD_DIR}" && pwd)"
test_binary="$build/tests/test_engine_sdl_platform"

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e_window: $tool is not installed, skipped"
    exit 0
  fi
done
if [ ! -x "$test_binary" ]; then
  echo "e2e_window: $test_binary is not built"
  exit 1
fi

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number: one with no lock file and no socket.
display_number=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display_number=$n; break; fi
done
if [ -z "$display_number" ]; then
  echo "e2e_window: no free X display number"
  exit 1
fi
Xvfb ":$display_number" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display_number" ] && break
  sleep 0.05
done
if [ ! -e "/tmp/.X11-unix/X$display_number" ]; then
  echo "e2e_window: Xvfb did not start"
  cat "$work/xvfb.log"
  exit 1
fi

cd "$work"
# The X and D-Bus client libraries keep allocations to the end of the process.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
DISPLAY=":$display_number" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy TALEMILL_E2E_WINDOW="$work" \
  timeout 120 "$test_binary" --gtest_filter='SdlEngine.RealWindowShowsThePageScaledBy2'
status=$?
if [ $status -ne 0 ] && [ -e "$work/window.ppm" ]; then
  cp "$work/window.ppm" "$build/e2e_window_capture.ppm" && echo "e2e_window: capture kept in $build/e2e_window_capture.ppm"
fi
exit $status
