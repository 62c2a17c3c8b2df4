#!/usr/bin/env bash
# The demo game under Xvfb at the default depth of 8 bits: leaving the title
# screen fades it out through the window's palette, and the fade is seen step
# by step. The window is captured as fast as the X server allows while the
# title fades; at least three of the captures must be the title at different
# brightness between the full picture and black.
# Usage: e2e_fade.sh <talemill binary> <build folder>
set -u
bin="$1"
build="${2:-/tmp}"
source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import convert python3
e2e_workspace
e2e_start_xvfb

e2e_demo_game "$build"
e2e_start_player "$bin" demo.rpg
wid="$e2e_window"
shots="$e2e_work/shots"
mkdir -p "$shots"

convert -size 640x400 xc:black "$shots/black.ppm"
# The title at full brightness: once it holds still, any fade-in is over.
e2e_settled "$shots/title.ppm" "$shots/black.ppm" || e2e_fail "the title screen never appeared"
xdotool key --window "$wid" Return
for n in $(seq 100 160); do
  import -window "$wid" "$shots/shot$n.ppm" 2>/dev/null
done

PYTHONPATH="$e2e_python_path" python3 - "$shots" <<'PY' || e2e_fail "the fade was not seen step by step"
import glob, hashlib, os, sys
from e2e_ppm import read_ppm

def pixels(path):
    return read_ppm(path)[3]

def brightness(px):
    return sum(px[::97]) / max(1, len(px[::97]))

folder = sys.argv[1]
title = brightness(pixels(os.path.join(folder, "title.ppm")))
if title <= 0:
    print("the title capture is black")
    sys.exit(1)
seen = {}
for path in sorted(glob.glob(os.path.join(folder, "shot*.ppm"))):
    px = pixels(path)
    level = brightness(px) / title
    if level < 0.03:
        break  # black: the fade is over
    if level < 0.97:
        seen.setdefault(hashlib.sha1(px).hexdigest(), level)
levels = sorted(seen.values(), reverse=True)
print("intermediate pictures of the fade:", len(levels), "at", ["%.2f" % l for l in levels])
sys.exit(0 if len(levels) >= 3 else 1)
PY
e2e_stop_player
rc=$?
[ "$rc" -eq 0 ] || { cat "$e2e_work/run/err.txt"; e2e_fail "exit code $rc after SIGTERM"; }
echo "PASS (e2e_fade)"
