#!/usr/bin/env bash
# The demo game's shop in a real window under Xvfb: the merchant west of the
# starting tile opens the shop; a potion is bought (100 Gold to 90), sold back
# (90 to 95) and the party rests at the inn for 30 (95 to 65). Each screen is
# saved with the player's own screenshot key (exact page pictures) and the
# money and prices are read off them with the game's own font. The pictures
# are kept in the folder named by E2E_KEEP (when set) for a person to look at.
# Arguments: the talemill binary and the build folder.
set -u
talemill="$(realpath "${1:?usage: e2e_shop.sh TALEMILL BUILD_DIR}")"
build="$(cd "${2:?usage: e2e_shop.sh TALEMILL BUILD_DIR}" && pwd)"

source "$(dirname "$0")/../e2e_lib.sh"
e2e_need_tools Xvfb xdotool python3
e2e_workspace
keep() { if [ -n "${E2E_KEEP:-}" ]; then mkdir -p "$E2E_KEEP" && cp "$e2e_work"/run/shop_*.bmp "$E2E_KEEP"/ 2>/dev/null; fi; }
trap 'keep; e2e_cleanup' EXIT
e2e_start_xvfb

# The demo with its wanderers standing still, so none walks between the hero
# and the merchant.
demo="${TALEMILL_SOURCE_DIR:-.}/demo/demo.txt"
[ -f "$demo" ] || e2e_fail "no demo game description at $demo"
sed 's/ move=1 / move=0 /' "$demo" >"$e2e_work/demo.txt"
"$build/tools/mkgame" "$e2e_work/demo.txt" "$e2e_work/run/demo.rpg" >/dev/null || e2e_fail "cannot build the demo game"
e2e_start_player "$talemill" "$e2e_work/run/demo.rpg"
work="$e2e_work/run"

key() {
  xdotool windowfocus --sync "$e2e_window" 2>/dev/null
  e2e_key "$1" "${2:-0.5}" 0.15
}

# The screenshot key; the newest picture it saved becomes shop_NAME.bmp.
shot() {
  local before
  before="$(ls "$work"/demo*.bmp 2>/dev/null | wc -l)"
  key F12 0.5
  local newest
  newest="$(ls "$work"/demo*.bmp 2>/dev/null | sort | tail -n 1)"
  [ -n "$newest" ] && [ "$(ls "$work"/demo*.bmp | wc -l)" -gt "$before" ] || e2e_fail "F12 saved no screenshot for $1"
  cp "$newest" "$work/shop_$1.bmp"
}

sleep 1.5
key Return 1      # the title screen
key Return 2      # the load menu, if any; else already playing
key Left 0.8      # the merchant stands west of the start: the hero turns to him
key Return 1      # his text box
key Return 1.5    # its after-effect opens the shop
shot menu
key Return 1      # Buy
shot buy
key Return 1      # a potion
shot bought
key Escape 1
key Down 0.5
key Return 1      # Sell
shot sell
key Return 1      # the potion back
shot sold
key Escape 1
key Down 0.5
key Return 1      # Inn
shot inn
key Return 3      # pay; the screen fades out and back in
key Up 0.5
key Up 0.5
key Return 1      # Buy again
shot after_inn
key Escape 1
key Escape 1

python3 - "$work" "$work/demo.rpg" <<'EOF'
import struct, sys

work, archive = sys.argv[1], sys.argv[2]

def lumps(path):
    data, pos, out = open(path, "rb").read(), 0, {}
    while pos < len(data):
        end = data.index(b"\0", pos)
        name = data[pos:end].decode("latin-1").lower()
        b = data[end + 1:end + 5]
        length = (b[0] << 16) | (b[1] << 24) | b[2] | (b[3] << 8)
        out[name] = data[end + 5:end + 5 + length]
        pos = end + 5 + length
    return out

# The font: after the 7-byte memory-image header, 8 bytes a character, one
# byte a column, bit n the row n.
font = lumps(archive)["demo.fnt"][7:]

def page(name):
    data = open(f"{work}/shop_{name}.bmp", "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    assert (w, h) == (320, 200), (w, h)
    rows = data[offset:offset + 320 * 200]
    return lambda x, y: rows[(199 - y) * 320 + x]

def centred(text, centre):
    return min(max(centre - 4 * len(text), 0), 319 - 8 * len(text))

def shows(at, text, x, y):
    # The edged font may set its glyphs a pixel into their cells.
    return any(shows_at(at, text, x + dx, y + dy) for dx in (0, 1) for dy in (0, 1))

def shows_at(at, text, x, y):
    """The text's glyph pixels all in one colour that no other pixel of its cells has."""
    colour = None
    for i, ch in enumerate(text.encode("latin-1")):
        for col in range(8):
            bits = font[8 * ch + col]
            for row in range(8):
                px, py = x + 8 * i + col, y + row
                if not (0 <= px < 320 and 0 <= py < 200):
                    return False
                on = bits >> row & 1
                if on and colour is None:
                    colour = at(px, py)
                if on and at(px, py) != colour:
                    return False
    if colour is None:
        return False
    for i in range(len(text)):
        for col in range(8):
            for row in range(8):
                if not (font[8 * text.encode("latin-1")[i] + col] >> row & 1) and at(x + 8 * i + col, y + row) == colour:
                    return False
    return True

failures = []
def expect(name, text, x, y):
    ok = shows(page(name), text, x, y)
    print(("ok  " if ok else "MISSING ") + f"{name}: {text!r} at ({x}, {y})")
    if not ok:
        failures.append((name, text))

def buy_money(name, money):
    text = f"{money} Gold"
    expect(name, text, centred(text + " ", 240), 15)

expect("menu", "Meadow Shop", centred("Meadow Shop", 160), 85)
for i, caption in enumerate(["Buy", "Sell", "Inn", "Exit"]):
    expect("menu", caption, centred(caption, 160), 109 + 10 * i)
buy_money("buy", 100)
expect("buy", "10 Gold", centred("10 Gold", 160), 182)
expect("buy", "Potion", 10, 15)
buy_money("bought", 90)
expect("sell", "90 Gold", 310 - 8 * len("90 Gold"), 1)
expect("sell", "Worth 5 Gold", centred("Worth 5 Gold", 160), 175)
expect("sold", "95 Gold", 310 - 8 * len("95 Gold"), 1)
expect("inn", "THE INN COSTS 30 Gold", centred("THE INN COSTS 30 Gold", 160), 70)
expect("inn", "You have 95 Gold", centred("You have 95 Gold", 160), 80)
buy_money("after_inn", 65)
# And the old sums are gone.
for name, money in [("bought", 100), ("after_inn", 90)]:
    text = f"{money} Gold"
    if shows(page(name), text, centred(text + " ", 240), 15):
        print(f"STILL SHOWN {name}: {text!r}")
        failures.append((name, text))
sys.exit(1 if failures else 0)
EOF
status=$?
if [ $status -ne 0 ]; then
  mkdir -p "$build/e2e_shop"
  cp "$work"/shop_*.bmp "$build/e2e_shop/" 2>/dev/null
  echo "e2e_shop: screenshots kept in $build/e2e_shop"
  tail -n 20 "$work/err.txt"
  exit 1
fi
exit 0
