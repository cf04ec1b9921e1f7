#!/usr/bin/env python3
"""Writes the program's default skin "Normal": its two description files and every picture
they name.

The skin folder holds "1024.ini" (screens wider than 800 pixels) and "800.ini", and the JPEG
pictures under its Skin/ subfolder (the smaller layout's pictures under Skin/800/). The
pictures are plain flat drawings: gradients, bands and frames in the skin's colours. JPEG
files are written by the small baseline encoder below (standard library only), so the output
is the same on every machine. Run it after changing the skin; the outputs are kept in the
repository.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SKIN = os.path.join(HERE, "Normal")

# Colours of the skin (red, green, blue).
TEACHER_ACCENT = (34, 123, 158)
STUDENT_ACCENT = (46, 132, 96)
SPLIT = (34, 123, 158)
CAPTION = (255, 255, 255)
PANEL_LIGHT = (236, 241, 245)
PANEL_DARK = (203, 214, 224)

JPEG_QUALITY_STEP = 2  # quantiser growth per diagonal; small steps keep gradients smooth


# ---------------------------------------------------------------------------------------
# Pictures


class Picture:
    def __init__(self, w, h, colour=(0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[colour] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1)):
                row[x] = c

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        span = max(1, y1 - y0 - 1)
        for y in range(max(0, y0), min(self.h, y1)):
            self.fill(x0, y, x1, y + 1, mix(top, bottom, (y - y0) / span))

    def hgradient(self, x0, y0, x1, y1, left, right):
        span = max(1, x1 - x0 - 1)
        for x in range(max(0, x0), min(self.w, x1)):
            self.fill(x, y0, x + 1, y1, mix(left, right, (x - x0) / span))

    def frame(self, x0, y0, x1, y1, c):
        self.fill(x0, y0, x1, y0 + 1, c)
        self.fill(x0, y1 - 1, x1, y1, c)
        self.fill(x0, y0, x0 + 1, y1, c)
        self.fill(x1 - 1, y0, x1, y1, c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= r - 0.5:
                    self.set(x, y, c)
                elif d < r + 0.5 and 0 <= x < self.w and 0 <= y < self.h:
                    self.set(x, y, mix(self.px[y][x], c, r + 0.5 - d))

    def map(self, f):
        self.px = [[f(c) for c in row] for row in self.px]


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighter(c, t):
    return mix(c, (255, 255, 255), t)


def darker(c, t):
    return mix(c, (0, 0, 0), t)


def grey(c):
    v = int(round(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]))
    v = 96 + v * 5 // 8  # washed out, as a disabled pane looks
    return (v, v, v)


# The three states of a pane picture: hot (under the pointer), cold (normal), disabled.
def states(draw):
    hot = draw(0.12)
    cold = draw(0.0)
    disabled = draw(0.0)
    disabled.map(grey)
    return hot, cold, disabled


def top_pane(w, h, accent):
    def draw(glow):
        p = Picture(w, h)
        base = lighter(accent, glow)
        p.vgradient(0, 0, w, h, lighter(base, 0.35), darker(base, 0.15))
        p.vgradient(0, 0, w, h // 2, lighter(base, 0.45), lighter(base, 0.2))
        p.fill(0, 0, w, 1, lighter(base, 0.6))
        p.fill(0, h - 2, w, h - 1, darker(base, 0.3))
        p.fill(0, h - 1, w, h, darker(base, 0.5))
        # a quiet emblem at the left: two rings
        r = h * 0.3
        p.disc(h * 0.55, h * 0.5, r, lighter(base, 0.75))
        p.disc(h * 0.55, h * 0.5, r * 0.62, base)
        p.disc(h * 0.55, h * 0.5, r * 0.3, lighter(base, 0.75))
        return p

    return states(draw)


def tool_pane(w, h, accent):
    def draw(glow):
        p = Picture(w, h)
        top = lighter(PANEL_LIGHT, glow)
        p.vgradient(0, 0, w, h, top, mix(PANEL_DARK, accent, 0.1 + glow * 0.5))
        p.fill(0, 0, w, 1, (255, 255, 255))
        p.fill(0, h - 1, w, h, darker(PANEL_DARK, 0.25))
        # the right end, which is stretched across wide windows, stays plain
        return p

    return states(draw)


def list_pane(w, h, accent):
    def draw(glow):
        p = Picture(w, h)
        p.vgradient(0, 0, w, h, lighter(PANEL_LIGHT, 0.5), PANEL_LIGHT)
        band = min(26, h // 4)
        p.vgradient(0, 0, w, band, lighter(accent, 0.35 + glow), accent)
        p.fill(0, band, w, band + 1, darker(accent, 0.3))
        p.frame(0, 0, w, h, darker(accent, 0.2))
        p.frame(1, band + 1, w - 1, h - 1, lighter(PANEL_DARK, 0.3 + glow))
        return p

    return states(draw)


def bottom_pane(w, h, accent):
    def draw(glow):
        p = Picture(w, h)
        base = lighter(accent, glow)
        p.vgradient(0, 0, w, h, lighter(PANEL_DARK, 0.2), PANEL_DARK)
        p.fill(0, 0, w, 2, base)
        p.fill(0, 2, w, 3, lighter(base, 0.5))
        p.fill(0, h - 1, w, h, darker(PANEL_DARK, 0.3))
        return p

    return states(draw)


def video_bar(w, h):
    p = Picture(w, h)
    p.vgradient(0, 0, w, h, lighter(TEACHER_ACCENT, 0.3), darker(TEACHER_ACCENT, 0.2))
    p.fill(0, 0, w, 1, lighter(TEACHER_ACCENT, 0.6))
    p.frame(0, 0, w, h, darker(TEACHER_ACCENT, 0.4))
    # a small speaker mark where the volume control sits
    p.disc(12, h / 2, h * 0.22, lighter(TEACHER_ACCENT, 0.8))
    return p


def splash(w, h):
    p = Picture(w, h)
    p.vgradient(0, 0, w, h, lighter(TEACHER_ACCENT, 0.25), darker(TEACHER_ACCENT, 0.35))
    p.hgradient(0, h - 36, w, h, darker(TEACHER_ACCENT, 0.45), darker(TEACHER_ACCENT, 0.2))
    p.frame(0, 0, w, h, darker(TEACHER_ACCENT, 0.6))
    p.frame(6, 6, w - 6, h - 42, lighter(TEACHER_ACCENT, 0.45))
    cx, cy = w / 2, (h - 42) / 2 + 3
    p.disc(cx, cy, 62, lighter(TEACHER_ACCENT, 0.85))
    p.disc(cx, cy, 44, TEACHER_ACCENT)
    p.disc(cx, cy, 24, lighter(TEACHER_ACCENT, 0.85))
    p.disc(cx + 58, cy + 50, 12, lighter(STUDENT_ACCENT, 0.55))
    return p


# ---------------------------------------------------------------------------------------
# A small baseline JPEG encoder: 8-bit, YCbCr without subsampling, one quantisation table,
# Huffman tables of fixed code lengths (every DC category 4 bits, every AC symbol 8 bits).


def _zigzag():
    order = []
    for s in range(15):
        rows = range(max(0, s - 7), min(s, 7) + 1)
        rows = rows if s % 2 else reversed(rows)
        order.extend((r, s - r) for r in rows)
    return order


ZIGZAG = _zigzag()
QUANT = [[max(1, min(255, 2 + (u + v) * JPEG_QUALITY_STEP)) for v in range(8)] for u in range(8)]
COS = [[(math.sqrt(0.5) if u == 0 else 1.0) * 0.5 * math.cos((2 * x + 1) * u * math.pi / 16)
        for x in range(8)] for u in range(8)]
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]
DC_CODES = {s: (i, 4) for i, s in enumerate(DC_SYMBOLS)}
AC_CODES = {s: (i, 8) for i, s in enumerate(AC_SYMBOLS)}


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        self.acc = (self.acc << bits) | (value & ((1 << bits) - 1))
        self.n += bits
        while self.n >= 8:
            self.n -= 8
            byte = (self.acc >> self.n) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def _category(v):
    v = abs(v)
    n = 0
    while v:
        n += 1
        v >>= 1
    return n


def _put_value(bw, v, size):
    if size:
        bw.put(v if v > 0 else v + (1 << size) - 1, size)


def _transform(block):
    # separable DCT, then quantisation, in zigzag order
    tmp = [[sum(COS[u][x] * block[y][x] for x in range(8)) for u in range(8)] for y in range(8)]
    coef = [[sum(COS[v][y] * tmp[y][u] for y in range(8)) for u in range(8)] for v in range(8)]
    return tuple(int(round(coef[r][c] / QUANT[r][c])) for r, c in ZIGZAG)


def encode_jpeg(p):
    planes = [[[0.0] * p.w for _ in range(p.h)] for _ in range(3)]
    for y in range(p.h):
        for x in range(p.w):
            r, g, b = p.px[y][x]
            planes[0][y][x] = 0.299 * r + 0.587 * g + 0.114 * b - 128
            planes[1][y][x] = -0.168736 * r - 0.331264 * g + 0.5 * b
            planes[2][y][x] = 0.5 * r - 0.418688 * g - 0.081312 * b
    bw = BitWriter()
    previous_dc = [0, 0, 0]
    cache = {}
    for by in range(0, p.h, 8):
        for bx in range(0, p.w, 8):
            for ci in range(3):
                plane = planes[ci]
                block = tuple(tuple(plane[min(by + y, p.h - 1)][min(bx + x, p.w - 1)]
                                    for x in range(8)) for y in range(8))
                zz = cache.get(block)
                if zz is None:
                    zz = cache[block] = _transform(block)
                diff = zz[0] - previous_dc[ci]
                previous_dc[ci] = zz[0]
                size = _category(diff)
                bw.put(*DC_CODES[size])
                _put_value(bw, diff, size)
                run = 0
                for k in range(1, 64):
                    v = zz[k]
                    if v == 0:
                        run += 1
                        continue
                    while run > 15:
                        bw.put(*AC_CODES[0xF0])
                        run -= 16
                    size = _category(v)
                    bw.put(*AC_CODES[(run << 4) | size])
                    _put_value(bw, v, size)
                    run = 0
                if run:
                    bw.put(*AC_CODES[0x00])
    bw.flush()

    def segment(marker, body):
        return struct.pack(">HH", marker, len(body) + 2) + body

    def huffman_table(cls_id, symbols, length):
        counts = [0] * 16
        counts[length - 1] = len(symbols)
        return bytes([cls_id]) + bytes(counts) + bytes(symbols)

    out = bytearray(b"\xFF\xD8")
    out += segment(0xFFE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xFFDB, bytes([0]) + bytes(QUANT[r][c] for r, c in ZIGZAG))
    out += segment(0xFFC0, struct.pack(">BHHB", 8, p.h, p.w, 3) +
                   bytes([1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]))
    out += segment(0xFFC4, huffman_table(0x00, DC_SYMBOLS, 4) + huffman_table(0x10, AC_SYMBOLS, 8))
    out += segment(0xFFDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]))
    out += bw.out
    out += b"\xFF\xD9"
    return bytes(out)


# ---------------------------------------------------------------------------------------
# The skin


# One layout: the picture sizes of one description file.
LAYOUTS = {
    "1024.ini": dict(folder="", main=(1024, 768), top=(1024, 64), tool=(1024, 30),
                     list=(168, 560), bottom=(1024, 52), bar=(200, 24)),
    "800.ini": dict(folder="800", main=(800, 600), top=(800, 52), tool=(800, 26),
                    list=(140, 420), bottom=(800, 44), bar=(160, 22)),
}
SPLASH_SIZE = (400, 260)


def picture_name(folder, name):
    # as written in the description file: relative to the skin folder, backslash-separated
    return "\\".join(["Skin"] + ([folder] if folder else []) + [name])


def write_picture(folder, name, picture, written):
    path = os.path.join(SKIN, "Skin", *([folder] if folder else []), name)
    if path in written:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(encode_jpeg(picture))
    written.add(path)


def pane_value(numbers, folder, prefix, pictures, written):
    names = [prefix + state + ".jpg" for state in ("Hot", "Cold", "Disabled")]
    for name, picture in zip(names, pictures):
        write_picture(folder, name, picture, written)
    return " ".join([str(n) for n in numbers] + [picture_name(folder, n) for n in names])


def write_layout(file_name, L, written):
    f = L["folder"]
    (mw, mh), (tw, th), (bw, bh) = L["main"], L["top"], L["bottom"]
    (lw, lh), (ow, oh), (vw, vh) = L["list"], L["tool"], L["bar"]
    lines = [
        "; Quorvel skin \"Normal\": the layout for screens %s."
        % ("at most 800 pixels wide" if file_name == "800.ini" else "wider than 800 pixels"),
        "; Written by make_default_skin.py; picture names are relative to this folder.",
        "",
        "[Main]",
        "size=%d %d" % (mw, mh),
        "Splash=" + picture_name("", "splash.jpg"),
        "",
        "[Color]",
        "Split=%d %d %d" % SPLIT,
        "",
        "[VideoBar]",
        # volume control: x, y from the bar's right end, width and height
        "Volume=25 %d 10 %d" % ((vh - 16) // 2, 16),
        "Font=%d %d %d %d" % ((12 if vh >= 24 else 11,) + CAPTION),
        "back=25 8 8 10 %d %d %s" % (vw // 5, vh, picture_name(f, "bar.jpg")),
    ]
    write_picture(f, "bar.jpg", video_bar(vw, vh), written)
    for role, accent in (("Teacher", TEACHER_ACCENT), ("Student", STUDENT_ACCENT)):
        # only the top pane shows the role's colour; the other panes are shared
        top_prefix = "Top" if role == "Teacher" else "StudentTop"
        lines += [
            "",
            "[%s]" % role,
            "top=" + pane_value((0, 0, tw, th), f, top_prefix, top_pane(tw, th, accent), written),
            "toolBar=%d %d " % (ow - 40, ow - 8) +
            pane_value((), f, "Tool", tool_pane(ow, oh, TEACHER_ACCENT), written).strip(),
            "list=" + pane_value((0, th + oh, lw, th + oh + lh), f, "list",
                                 list_pane(lw, lh, TEACHER_ACCENT), written),
            "bottom=" + pane_value((0, mh - bh, bw, mh), f, "Bottom",
                                   bottom_pane(bw, bh, TEACHER_ACCENT), written),
        ]
    with open(os.path.join(SKIN, file_name), "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def main():
    written = set()
    write_picture("", "splash.jpg", splash(*SPLASH_SIZE), written)
    for file_name, layout in LAYOUTS.items():
        write_layout(file_name, layout, written)
    print("wrote %d pictures and %d description files under %s"
          % (len(written), len(LAYOUTS), os.path.relpath(SKIN, HERE)))


if __name__ == "__main__":
    main()
