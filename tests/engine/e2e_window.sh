#!/usr/bin/env bash
# A real window under Xvfb: the page presented at zoom 2 must appear in the
# 640x400 window pixel for pixel, and a key sent to the window must reach the
# key table. Arguments: the talemill binary and the build folder.
set -u
build="$(cd "${2:?usage: e2e_window.sh TALEMILL BUILD_DIR}" && pwd)"
test_binary="$build/tests/test_engine_sdl_platform"

source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import
[ -x "$test_binary" ] || e2e_fail "$test_binary is not built"
e2e_workspace
e2e_start_xvfb
work="$e2e_work"

cd "$work"
# The X and D-Bus client libraries keep allocations to the end of the process.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy TALEMILL_E2E_WINDOW="$work" \
  timeout 120 "$test_binary" --gtest_filter='SdlEngine.RealWindowShowsThePageScaledBy2'
status=$?
if [ $status -ne 0 ] && [ -e "$work/window.ppm" ]; then
  cp "$work/window.ppm" "$build/e2e_window_capture.ppm" && echo "e2e_window: capture kept in $build/e2e_window_capture.ppm"
fi
exit $status
