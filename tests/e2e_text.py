"""Whether a picture of the player's page shows texts in the game's own
font, for the end-to-end checks that read labels and numbers off a screen.

Usage: e2e_text.py PICTURE GAME.rpg WISH...
PICTURE is a screenshot the player saved (a 320 by 200 BMP) or a capture of
its window (a PPM of the page scaled and centred). A wish is TEXT@X,Y with X
a page column, cN (centred on N as the screens centre their texts), bN
(centred on N counting one blank more), eN (ending at N) or * (anywhere on
the row), and Y a page row or * (any row); !TEXT@X,Y must not show. Exit
code 0 when every wish holds.
"""
import struct
import sys

from e2e_ppm import read_ppm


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


def game_font(path):
    # After the 7-byte memory-image header, 8 bytes a character, one byte a
    # column, bit n the row n.
    for name, data in lumps(path).items():
        if name.endswith(".fnt"):
            return data[7:]
    sys.exit("no font lump in " + path)


def page_reader(path):
    data = open(path, "rb").read(2)
    if data == b"BM":
        data = open(path, "rb").read()
        offset = struct.unpack_from("<I", data, 10)[0]
        if struct.unpack_from("<ii", data, 18) != (320, 200):
            sys.exit(path + " is not a 320 by 200 screenshot")
        rows = data[offset:offset + 320 * 200]
        return lambda x, y: rows[(199 - y) * 320 + x]
    w, h, depth, pixels = read_ppm(path)
    zoom = max(min(w // 320, h // 200), 1)
    ox, oy = (w - 320 * zoom) // 2, (h - 200 * zoom) // 2
    step = 3 * depth

    def at(x, y):
        i = step * ((oy + y * zoom) * w + ox + x * zoom)
        return pixels[i:i + step]
    return at


def shows_at(at, font, codes, x, y):
    # The glyph pixels all in one colour that no other pixel of their cells has.
    if x < 0 or y < 0 or x + 8 * len(codes) > 320 or y + 8 > 200:
        return False
    colour = None
    for i, ch in enumerate(codes):
        for col in range(8):
            bits = font[8 * ch + col]
            for row in range(8):
                if bits >> row & 1:
                    here = at(x + 8 * i + col, y + row)
                    if colour is None:
                        colour = here
                    elif here != colour:
                        return False
    if colour is None:
        return False
    for i, ch in enumerate(codes):
        for col in range(8):
            bits = font[8 * ch + col]
            for row in range(8):
                if not bits >> row & 1 and at(x + 8 * i + col, y + row) == colour:
                    return False
    return True


def place(wish, length):
    if wish == "*":
        return list(range(320))
    kind, n = wish[0], wish[1:]
    if kind == "c":
        return [min(max(int(n) - 4 * length, 0), 319 - 8 * length)]
    if kind == "b":
        return [min(max(int(n) - 4 * (length + 1), 0), 319 - 8 * (length + 1))]
    if kind == "e":
        return [int(n) - 8 * length]
    return [int(wish)]


def main():
    at, font = page_reader(sys.argv[1]), game_font(sys.argv[2])
    ok = True
    for wish in sys.argv[3:]:
        absent = wish.startswith("!")
        text, where = wish.lstrip("!").rsplit("@", 1)
        xwhere, ywhere = where.split(",")
        codes = text.encode("latin-1")
        xs = place(xwhere, len(codes))
        ys = list(range(200)) if ywhere == "*" else [int(ywhere)]
        # The edged font may set its glyphs a pixel into their cells.
        found = any(shows_at(at, font, codes, x + dx, y + dy) for x in xs for y in ys for dx in (0, 1) for dy in (0, 1))
        if found == absent:
            ok = False
    sys.exit(0 if ok else 1)


main()
