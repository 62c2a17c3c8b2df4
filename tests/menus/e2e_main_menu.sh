#!/usr/bin/env bash
# The demo game in a real window under Xvfb: after the title screen, the menu
# key must put the main menu on screen. The main menu of the demo is the
# default one (nine special items, minimum 14 characters wide), so its box is
# 128 page pixels wide and centred: a one-colour outline from x 96 to 223.
# Arguments: the talemill binary and the build folder.
set -u
talemill="$(realpath "${1:?usage: e2e_main_menu.sh TALEMILL BUILD_DIR}")"
build="$(cd "${2:?usage: e2e_main_menu.sh TALEMILL BUILD_DIR}" && pwd)"
demo="$build/demo/demo.rpg"

for tool in Xvfb xdotool import python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e_main_menu: $tool is not installed, skipped"
    exit 0
  fi
done
if [ ! -f "$demo" ]; then
  echo "e2e_main_menu: $demo is not built"
  exit 1
fi

work="$(mktemp -d)"
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null; wait "$game_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

display_number=""
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display_number=$n; break; fi
done
if [ -z "$display_number" ]; then
  echo "e2e_main_menu: no free X display number"
  exit 1
fi
Xvfb ":$display_number" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display_number" ] && break
  sleep 0.05
done
if [ ! -e "/tmp/.X11-unix/X$display_number" ]; then
  echo "e2e_main_menu: Xvfb did not start"
  exit 1
fi
export DISPLAY=":$display_number"

cp "$demo" "$work/demo.rpg"
cd "$work"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  "$talemill" "$work/demo.rpg" >"$work/talemill.log" 2>&1 &
game_pid=$!

window=""
for _ in $(seq 1 200); do
  window="$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1)"
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "e2e_main_menu: no window appeared"
  cat "$work/talemill.log"
  exit 1
fi

key() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown --window "$window" "$1"
  sleep 0.2
  xdotool keyup --window "$window" "$1"
  sleep "${2:-0.5}"
}

sleep 1.5
key Return 2      # leave the title screen; without saves a new game starts
import -window "$window" "$work/before.ppm"
key Escape 1      # the menu key
import -window "$window" "$work/after.ppm"

python3 - "$work/before.ppm" "$work/after.ppm" <<'EOF'
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    return w, h, (2 if int(fields[3]) > 255 else 1), data[pos:]

def page_pixels(path):
    # The window shows the 320 x 200 page scaled by a whole factor and
    # centred; one window pixel per page pixel is enough.
    w, h, size, px = read_ppm(path)
    zoom = min(w // 320, h // 200)
    ox, oy = (w - 320 * zoom) // 2, (h - 200 * zoom) // 2
    def at(x, y):
        i = 3 * size * ((oy + y * zoom) * w + ox + x * zoom)
        return px[i:i + 3 * size]
    return at

def has_menu_box(at):
    left, right = 96, 223
    for top in range(0, 200):
        colour = at(left, top)
        if any(at(x, top) != colour for x in range(left, right + 1)):
            continue
        for bottom in range(top + 20, 200):
            if all(at(x, bottom) == colour for x in range(left, right + 1)) and \
               all(at(left, y) == colour and at(right, y) == colour for y in range(top, bottom + 1)):
                return (top, bottom)
    return None

before = has_menu_box(page_pixels(sys.argv[1]))
after = has_menu_box(page_pixels(sys.argv[2]))
print("menu box before the key:", before, "after:", after)
sys.exit(0 if after and not before else 1)
EOF
status=$?
if [ $status -ne 0 ]; then
  cp "$work/before.ppm" "$build/e2e_main_menu_before.ppm"
  cp "$work/after.ppm" "$build/e2e_main_menu_after.ppm"
  echo "e2e_main_menu: captures kept in $build/e2e_main_menu_before.ppm and _after.ppm"
  tail -n 20 "$work/talemill.log"
fi
exit $status
