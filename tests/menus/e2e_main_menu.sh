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

source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool import python3
[ -f "$demo" ] || e2e_fail "$demo is not built"
e2e_workspace
e2e_start_xvfb
cp "$demo" "$e2e_work/run/demo.rpg"
e2e_start_player "$talemill" "$e2e_work/run/demo.rpg"
work="$e2e_work/run"
window="$e2e_window"

key() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  e2e_key "$1"
}

convert -size 640x400 xc:black "$work/black.png"
e2e_settled "$work/title.png" "$work/black.png" || e2e_fail "the title screen never appeared"
key Return        # leave the title screen; without saves a new game starts
# The pond keeps moving (and the open menu's cursor blinks): a screen counts
# as settled when only that much changes.
E2E_STILL=30000 e2e_settled "$work/map.png" "$work/black.png" "$work/title.png" || e2e_fail "the map never appeared"
convert "$work/map.png" "$work/before.ppm"
key Escape        # the menu key
E2E_STILL=30000 e2e_settled "$work/menu.png" "$work/map.png" || e2e_fail "the menu key changed nothing"
convert "$work/menu.png" "$work/after.ppm"

PYTHONPATH="$e2e_python_path" python3 - "$work/before.ppm" "$work/after.ppm" <<'EOF'
import sys
from e2e_ppm import read_ppm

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
  tail -n 20 "$work/err.txt"
fi
exit $status
