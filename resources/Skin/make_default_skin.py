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

    def polygon(self, pts, c):
        # even-odd scanline fill of a closed polygon given by (x, y) points
        ys = [y for _, y in pts]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.fill(int(round(a)), y, int(round(b)), y + 1, c)

    def ring(self, cx, cy, r, width, c, behind):
        self.disc(cx, cy, r, c)
        self.disc(cx, cy, r - width, behind)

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
def states(draw, decorate=None):
    hot = draw(0.12)
    cold = draw(0.0)
    disabled = draw(0.0)
    if decorate:
        decorate(hot, "hot")
        decorate(cold, "cold")
        decorate(disabled, "cold")
    disabled.map(grey)
    return hot, cold, disabled


def top_pane(w, h, accent, decorate=None):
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

    return states(draw, decorate)


def tool_pane(w, h, accent, decorate=None):
    def draw(glow):
        p = Picture(w, h)
        top = lighter(PANEL_LIGHT, glow)
        p.vgradient(0, 0, w, h, top, mix(PANEL_DARK, accent, 0.1 + glow * 0.5))
        p.fill(0, 0, w, 1, (255, 255, 255))
        p.fill(0, h - 1, w, h, darker(PANEL_DARK, 0.25))
        # the right end, which is stretched across wide windows, stays plain
        return p

    return states(draw, decorate)


def list_pane(w, h, accent, decorate=None):
    def draw(glow):
        p = Picture(w, h)
        p.vgradient(0, 0, w, h, lighter(PANEL_LIGHT, 0.5), PANEL_LIGHT)
        band = min(26, h // 4)
        p.vgradient(0, 0, w, band, lighter(accent, 0.35 + glow), accent)
        p.fill(0, band, w, band + 1, darker(accent, 0.3))
        p.frame(0, 0, w, h, darker(accent, 0.2))
        p.frame(1, band + 1, w - 1, h - 1, lighter(PANEL_DARK, 0.3 + glow))
        return p

    return states(draw, decorate)


def bottom_pane(w, h, accent, decorate=None):
    def draw(glow):
        p = Picture(w, h)
        base = lighter(accent, glow)
        p.vgradient(0, 0, w, h, lighter(PANEL_DARK, 0.2), PANEL_DARK)
        p.fill(0, 0, w, 2, base)
        p.fill(0, 2, w, 3, lighter(base, 0.5))
        p.fill(0, h - 1, w, h, darker(PANEL_DARK, 0.3))
        return p

    return states(draw, decorate)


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
# Button faces: pictograms drawn on the pane pictures where the pane sections place buttons.
# The cold picture shows a raised button, the hot one the same lit in the accent colour, the
# disabled one (washed out grey with the rest of the picture) the cold face.


def glyph(p, name, x0, y0, size, fg, bg):
    u = size / 16.0

    def X(v):
        return x0 + v * u

    def Y(v):
        return y0 + v * u

    def box(a, b, c, d, col=fg):
        p.fill(int(round(X(a))), int(round(Y(b))), int(round(X(c))), int(round(Y(d))), col)

    def poly(pts, col=fg):
        p.polygon([(X(a), Y(b)) for a, b in pts], col)

    if name == "mic":
        box(6, 2, 10, 10)
        p.disc(X(8), Y(2.5), 2 * u, fg)
        p.disc(X(8), Y(9.5), 2 * u, fg)
        box(4, 8, 5, 11)
        box(11, 8, 12, 11)
        box(4, 11, 12, 12)
        box(7.5, 12, 8.5, 14)
        box(5, 14, 11, 15)
    elif name == "speaker":
        box(2, 6, 6, 10)
        poly([(6, 6), (10, 2), (10, 14), (6, 10)])
        box(12, 5, 13, 11)
        box(14, 3, 15, 13)
    elif name == "camera":
        box(1, 4, 11, 12)
        poly([(11, 8), (15, 4), (15, 12)])
        p.disc(X(4), Y(7), 1.5 * u, bg)
    elif name == "monitor":
        box(1, 2, 15, 12)
        box(2, 3, 14, 11, bg)
        box(7, 12, 9, 14)
        box(4, 14, 12, 15)
    elif name == "window":
        box(1, 2, 15, 14)
        box(2, 5, 14, 13, bg)
        box(3, 7, 9, 8)
        box(3, 9, 12, 10)
    elif name == "record":
        p.disc(X(8), Y(8), 6 * u, (210, 40, 40))
        p.disc(X(8), Y(8), 2.5 * u, lighter((210, 40, 40), 0.5))
    elif name == "upload":
        box(2, 12, 14, 14)
        poly([(8, 1), (14, 7), (10, 7), (10, 11), (6, 11), (6, 7), (2, 7)])
    elif name == "flag":
        box(3, 1, 4, 15)
        poly([(4, 2), (14, 5), (4, 9)])
    elif name == "quiz":
        box(2, 1, 14, 15)
        box(3, 2, 13, 14, bg)
        for k in (4, 8, 12):
            box(4, k - 1, 6, k + 1)
            box(8, k - 0.5, 12, k + 0.5)
    elif name == "paper":
        poly([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)])
        box(5, 5, 11, 6, bg)
        box(5, 8, 11, 9, bg)
        box(5, 11, 9, 12, bg)
    elif name == "print":
        box(4, 1, 12, 6)
        box(1, 6, 15, 12)
        box(3, 8, 13, 9, bg)
        box(4, 10, 12, 15)
        box(5, 11, 11, 14, bg)
        box(6, 12, 10, 13)
    elif name == "bubble":
        box(1, 2, 15, 10)
        poly([(4, 10), (8, 10), (3, 14)])
        box(3, 5, 13, 6, bg)
        box(3, 7, 10, 8, bg)
    elif name == "lock":
        box(3, 7, 13, 15)
        p.ring(X(8), Y(7), 4 * u, 1.5 * u, fg, bg)
        box(3, 7, 13, 15)
        box(7.5, 9, 8.5, 13, bg)
    elif name == "hand":
        for i, top in enumerate((4, 2, 1.5, 3)):
            box(4 + 2.2 * i, top, 5.6 + 2.2 * i, 9)
        box(4, 8, 13, 14)
        poly([(4, 10), (1, 7), (2, 6), (5, 8)])
    elif name == "eye":
        poly([(1, 8), (5, 4), (11, 4), (15, 8), (11, 12), (5, 12)])
        p.disc(X(8), Y(8), 2.8 * u, bg)
        p.disc(X(8), Y(8), 1.4 * u, fg)
    elif name == "film":
        box(1, 3, 15, 13)
        for i in range(4):
            box(2 + 3.5 * i, 4, 4 + 3.5 * i, 5.5, bg)
            box(2 + 3.5 * i, 10.5, 4 + 3.5 * i, 12, bg)
        poly([(6, 6), (10.5, 8), (6, 10)], bg)
    elif name == "play":
        poly([(4, 2), (14, 8), (4, 14)])
    elif name == "pause":
        box(3, 2, 7, 14)
        box(9, 2, 13, 14)
    elif name == "stop":
        box(3, 3, 13, 13)
    elif name == "sliders":
        for i, k in enumerate((5, 10, 7)):
            box(3 + 4.5 * i, 2, 4 + 4.5 * i, 14)
            box(1.5 + 4.5 * i, k, 5.5 + 4.5 * i, k + 2.5)
    elif name == "gear":
        for a, b, c, d in ((7, 1, 9, 15), (1, 7, 15, 9), (3, 3, 5, 5), (11, 3, 13, 5),
                           (3, 11, 5, 13), (11, 11, 13, 13)):
            box(a, b, c, d)
        p.disc(X(8), Y(8), 4.5 * u, fg)
        p.disc(X(8), Y(8), 2 * u, bg)
    elif name == "people":
        p.disc(X(5), Y(5), 2.5 * u, fg)
        p.disc(X(11), Y(5), 2.5 * u, fg)
        box(1, 9, 9, 14)
        box(7, 9, 15, 14)
    elif name == "tree":
        box(2, 2, 7, 5)
        box(3.5, 5, 4.5, 13)
        box(4.5, 7.5, 9, 8.5)
        box(4.5, 11.5, 9, 12.5)
        box(9, 6, 14, 10)
        box(9, 10, 14, 14)
        box(10, 7, 13, 9, bg)
        box(10, 11, 13, 13, bg)
    elif name == "up":
        poly([(8, 4), (14, 11), (2, 11)])
    elif name == "down":
        poly([(2, 5), (14, 5), (8, 12)])
    elif name == "board":
        box(1, 2, 15, 12)
        box(2, 3, 14, 11, (255, 255, 255))
        poly([(4, 9), (10, 4), (11, 5), (5, 10)], (40, 90, 170))
        box(5, 12, 6, 15)
        box(10, 12, 11, 15)
    elif name == "globe":
        p.disc(X(8), Y(8), 7 * u, fg)
        p.disc(X(8), Y(8), 5.6 * u, bg)
        box(7.3, 1.5, 8.7, 14.5)
        box(1.5, 7.3, 14.5, 8.7)
        box(3, 4, 13, 5)
        box(3, 11, 13, 12)
    elif name == "fit":
        p.frame(int(X(1)), int(Y(1)), int(X(15)), int(Y(15)), fg)
        poly([(3, 3), (8, 3), (3, 8)])
        poly([(13, 13), (8, 13), (13, 8)])
    elif name == "back":
        poly([(1, 8), (8, 2), (8, 6), (15, 6), (15, 10), (8, 10), (8, 14)])
    elif name == "forward":
        poly([(15, 8), (8, 2), (8, 6), (1, 6), (1, 10), (8, 10), (8, 14)])
    elif name == "refresh":
        p.ring(X(8), Y(8.5), 6 * u, 2 * u, fg, bg)
        box(9, 1, 15, 7, bg)
        poly([(8, 0.5), (14, 3.5), (8, 7)])
    elif name == "home":
        poly([(8, 1), (15, 8), (1, 8)])
        box(3, 8, 13, 15)
        box(7, 10, 10, 15, bg)
    elif name == "go":
        poly([(2, 6), (9, 6), (9, 2), (15, 8), (9, 14), (9, 10), (2, 10)], (40, 150, 60))


def draw_button(p, rect, glyph_name, state, accent):
    x0, y0, x1, y1 = rect
    w, h = x1 - x0, y1 - y0
    if state == "hot":
        face_top, face_bottom = lighter(accent, 0.55), accent
        fg, edge = (255, 255, 255), darker(accent, 0.35)
    else:
        face_top, face_bottom = (250, 251, 252), (214, 222, 230)
        fg, edge = darker(accent, 0.45), mix((150, 160, 170), accent, 0.2)
    p.vgradient(x0 + 1, y0 + 1, x1 - 1, y1 - 1, face_top, face_bottom)
    p.frame(x0, y0, x1, y1, edge)
    # rounded look: the four corner pixels take the background back
    size = min(w, h) - max(6, min(w, h) // 4)
    gx, gy = x0 + (w - size) // 2, y0 + (h - size) // 2
    bg = mix(face_top, face_bottom, 0.5)
    glyph(p, glyph_name, gx, gy, size, fg, bg)


def slider_track(p, rect, accent):
    x0, y0, x1, y1 = rect
    mid = (y0 + y1) // 2
    p.fill(x0, mid - 2, x1, mid + 2, darker(PANEL_DARK, 0.35))
    p.fill(x0 + 1, mid - 1, x1 - 1, mid + 1, lighter(accent, 0.55))


def text_well(p, rect, colour):
    x0, y0, x1, y1 = rect
    p.fill(x0 - 4, y0 - 2, x1 + 4, y1 + 2, colour)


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
# The panes' own sections: buttons, texts, sliders, banner. Rectangles are (left, top, right,
# bottom) in picture coordinates.


def row(ids, x, y, size, step):
    out = []
    for i, entry in enumerate(ids):
        if entry is None:
            x += step // 2
            continue
        out.append(entry + ((x, y, x + size, y + size),))
        x += step
    return out


def pane_layout(L, role):
    (tw, th), (bw, bh), (lw, lh), (ow, oh) = L["top"], L["bottom"], L["list"], L["tool"]
    lay = {}
    # top: the role's commands, in a row right of the class and member names
    bs = th - 16
    if role == "Teacher":
        top_ids = [(32773, 0, "mic", "Speak"), (32772, 0, "camera", "Cast_video"),
                   (32854, 0, "monitor", "Cast_screen"), (32825, 0, "window", "Share_program"),
                   (32790, 1, "record", "Record_course"), (32823, 0, "upload", "Send_file"),
                   (32824, 0, "quiz", "Quiz"), (32910, 0, "paper", "Test_paper"),
                   (32899, 0, "print", "Print_to_board"),
                   (32844, 0, "flag", "Start_class"), (32816, 1, "bubble", "Speak_mode"),
                   (32818, 1, "lock", "Admin_mode")]
        top_ids.append((32909, 0, "film", "Media_broadcast"))
        top_ids.append((32799, 0, "gear", "System_setting"))
    else:
        top_ids = [(32793, 0, "hand", "Hand_up"), (32773, 0, "mic", "Speak"),
                   (32772, 0, "camera", "Cast_video"), (32789, 0, "eye", "Preview_video"),
                   (32854, 0, "monitor", "Cast_screen")]
        top_ids.append((32799, 0, "gear", "System_setting"))
    x = int(tw * 0.43)
    # as many buttons as fit between the names and the right edge
    bs = min(bs, (tw - 4 - x) // len(top_ids) - 4)
    # a long row starts further left, so that its last button stays on the pane
    x = min(x, tw - 8 - len(top_ids) * (bs + 4) + 4)
    lay["top"] = row(top_ids, x, 8, bs, bs + 4)
    text_right = min(int(tw * 0.40), x - 8)
    lay["top_text"] = dict(ClassName=(th + 4, th // 6, text_right, th // 6 + 18),
                           NickName=(th + 4, th // 2 + 2, text_right, th // 2 + 20))
    # bottom: clock, the two volume sliders, the recording-volume button, playback, banner
    bb = bh - 20
    y = (bh - bb) // 2 + 1
    mid = bh // 2 + 1
    lay["bottom_text"] = dict(LoginTime=(16, mid - 8, 90, mid + 10))
    lay["mic_icon"] = (104, mid - 8, 120, mid + 8)
    lay["mic"] = (124, mid - 8, 234, mid + 8)
    lay["wave_icon"] = (250, mid - 8, 266, mid + 8)
    lay["wave"] = (270, mid - 8, 380, mid + 8)
    lay["bottom"] = row([(32822, 0, "sliders", "Recording_volume"), None,
                         (32811, 0, "play", "Play"), (32815, 0, "pause", "Pause"),
                         (32812, 0, "stop", "Stop_playing")], 396, y, bb, bb + 4)
    # the microphone icon is the button that switches the recording line off and on
    lay["bottom"].insert(0, (32821, 1, "mic", "Microphone", (98, mid - 11, 120, mid + 11)))
    # and the speaker icon the one that opens the playback volume controls
    lay["bottom"].insert(1, (32769, 0, "speaker", "Playback_volume",
                             (lay["wave_icon"][0] - 3, mid - 11, lay["wave_icon"][2] + 3,
                              mid + 11)))
    lay["banner"] = (bw - 16 - min(240, bw // 4), mid - 14, bw - 16, mid + 14)
    # list: two page buttons in the band, the frame, two scroll areas at the foot
    band = min(26, lh // 4)
    half = (lw - 12) // 2
    lay["list"] = [(32770, 1, "people", "Members", (4, 2, 4 + half, band - 2)),
                   (32771, 1, "tree", "Courses", (lw - 4 - half, 2, lw - 4, band - 2))]
    lay["scroll_up"] = (4, lh - 26, 4 + half, lh - 4)
    lay["scroll_down"] = (lw - 4 - half, lh - 26, lw - 4, lh - 4)
    lay["list_rect"] = (4, band + 4, lw - 4, lh - 30)
    # tool bar: page buttons, stretch, browser navigation, address box, Go
    ts = oh - 4
    lay["tool"] = row([(32776, 1, "board", "Whiteboard"), (32777, 1, "globe", "Courseware"),
                       (32792, 1, "monitor", "Screen_view"), None,
                       (32797, 0, "fit", "Fit_to_window"), None,
                       (32783, 0, "back", "Back"), (32780, 0, "forward", "Forward"),
                       (32786, 0, "stop", "Stop"), (32784, 0, "refresh", "Refresh"),
                       (32785, 0, "home", "Home")], 4, 2, ts, ts + 2)
    bx = lay["tool"][-1][4][2] + 8
    gx = int(ow * 0.84)
    lay["browser"] = (bx, 3, gx - 6, oh - 3)
    lay["tool"].append((32787, 0, "go", "Go", (gx, 2, gx + ts, 2 + ts)))
    return lay


def decorate_buttons(buttons, accent, extra=None):
    def decorate(p, state):
        if extra:
            extra(p, state)
        for _, _, g, _, r in buttons:
            draw_button(p, r, g, state, accent)
    return decorate


def button_lines(buttons):
    lines = ["Count=%d" % len(buttons)]
    for i, (cid, kind, _, tip, (l, t, r, b)) in enumerate(buttons):
        lines.append("Button%d=%d %d %d %d %d %d %d 1 %s" % (i, cid, l, t, r, b, kind, i, tip))
    return lines


def rect_text(r):
    return "%d %d %d %d" % r


def write_bmp(path, w, h, px):
    row_bytes = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = px[y][x]
            line += bytes((b, g, r))
        line += b"\x00" * (row_bytes - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def slider_thumb(w, h, accent):
    key = (255, 0, 255)  # the bottom-left colour is the transparent one
    p = Picture(w, h, key)
    p.fill(1, 0, w - 1, h, darker(accent, 0.35))
    p.vgradient(2, 1, w - 2, h - 1, lighter(accent, 0.7), accent)
    p.set(0, h - 1, key)
    return p


def gif_palette():
    # a 6 × 7 × 6 colour cube: 252 entries
    return [(r * 51, int(round(g * 42.5)), b * 51) for r in range(6) for g in range(7)
            for b in range(6)]


def gif_index(c):
    r, g, b = c
    return (int(round(r / 51)) * 7 + int(round(g / 42.5))) * 6 + int(round(b / 51))


def lzw_codes(indices):
    # 9-bit codes only: a clear code before the table would need 10 bits
    out = [256]
    n = 0
    for v in indices:
        out.append(v)
        n += 1
        if n == 254:
            out.append(256)
            n = 0
    out.append(257)
    return out


def encode_gif(frames, delay_cs):
    w, h = frames[0].w, frames[0].h
    pal = gif_palette()
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", w, h, 0xF7, 0, 0)
    for i in range(256):
        out += bytes(pal[i] if i < len(pal) else (0, 0, 0))
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in frames:
        out += b"\x21\xF9\x04\x04" + struct.pack("<H", delay_cs) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        out += b"\x08"
        acc, nbits, data = 0, 0, bytearray()
        for code in lzw_codes([gif_index(c) for row_ in f.px for c in row_]):
            acc |= code << nbits
            nbits += 9
            while nbits >= 8:
                data.append(acc & 0xFF)
                acc >>= 8
                nbits -= 8
        if nbits:
            data.append(acc & 0xFF)
        for i in range(0, len(data), 255):
            chunk = data[i:i + 255]
            out += bytes([len(chunk)]) + chunk
        out += b"\x00"
    out += b"\x3B"
    return bytes(out)


def banner_frames(w, h, accent, count=8):
    frames = []
    for k in range(count):
        p = Picture(w, h)
        p.hgradient(0, 0, w, h, darker(accent, 0.2), lighter(accent, 0.25))
        centre = (k + 0.5) * w / count
        for x in range(w):
            t = max(0.0, 1.0 - abs(x - centre) / (w / 5))
            if t > 0:
                p.fill(x, 0, x + 1, h, lighter(p.px[h // 2][x], 0.55 * t))
        for i in range(5):
            r = h * (0.12 + 0.05 * ((i + k) % 3))
            p.disc(h * 0.7 + i * (w - 1.4 * h) / 4, h / 2, r, lighter(accent, 0.85))
        p.frame(0, 0, w, h, darker(accent, 0.45))
        frames.append(p)
    return frames


def write_file(folder, name, data, written):
    path = os.path.join(SKIN, "Skin", *([folder] if folder else []), name)
    if path in written:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    written.add(path)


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
    thumb_name = picture_name(f, "thumb.bmp")
    thumb_path = os.path.join(SKIN, "Skin", *([f] if f else []), "thumb.bmp")
    os.makedirs(os.path.dirname(thumb_path), exist_ok=True)
    thumb = slider_thumb(10, 16, TEACHER_ACCENT)
    write_bmp(thumb_path, thumb.w, thumb.h, thumb.px)
    written.add(thumb_path)
    sections = []
    for role, accent in (("Teacher", TEACHER_ACCENT), ("Student", STUDENT_ACCENT)):
        lay = pane_layout(L, role)

        def bottom_extra(p, state, lay=lay):
            slider_track(p, lay["mic"], TEACHER_ACCENT)
            slider_track(p, lay["wave"], TEACHER_ACCENT)

        def list_extra(p, state, lay=lay):
            for key, g in (("scroll_up", "up"), ("scroll_down", "down")):
                draw_button(p, lay[key], g, "cold", TEACHER_ACCENT)
            x0, y0, x1, y1 = lay["list_rect"]
            p.fill(x0, y0, x1, y1, (250, 252, 253))
            p.frame(x0 - 1, y0 - 1, x1 + 1, y1 + 1, lighter(PANEL_DARK, 0.1))

        def tool_extra(p, state, lay=lay):
            x0, y0, x1, y1 = lay["browser"]
            p.fill(x0, y0, x1, y1, (255, 255, 255))
            p.frame(x0 - 1, y0 - 1, x1 + 1, y1 + 1, darker(PANEL_DARK, 0.2))

        # only the top pane shows the role's colour; the other panes are shared
        top_prefix = "Top" if role == "Teacher" else "StudentTop"
        lines += [
            "",
            "[%s]" % role,
            "top=" + pane_value((0, 0, tw, th), f, top_prefix,
                                top_pane(tw, th, accent, decorate_buttons(lay["top"], accent)),
                                written),
            "toolBar=%d %d " % (ow - 40, ow - 8) +
            pane_value((), f, "Tool",
                       tool_pane(ow, oh, TEACHER_ACCENT,
                                 decorate_buttons(lay["tool"], TEACHER_ACCENT, tool_extra)),
                       written).strip(),
            "list=" + pane_value((0, th + oh, lw, th + oh + lh), f, "list",
                                 list_pane(lw, lh, TEACHER_ACCENT,
                                           decorate_buttons(lay["list"], TEACHER_ACCENT,
                                                            list_extra)),
                                 written),
            "bottom=" + pane_value((0, mh - bh, bw, mh), f, "Bottom",
                                   bottom_pane(bw, bh, TEACHER_ACCENT,
                                               decorate_buttons(lay["bottom"], TEACHER_ACCENT,
                                                                bottom_extra)),
                                   written),
        ]
        banner_name = "banner.gif"
        bx0, by0, bx1, by1 = lay["banner"]
        write_file(f, banner_name, encode_gif(banner_frames(bx1 - bx0, by1 - by0, TEACHER_ACCENT),
                                              15), written)
        tt = lay["top_text"]
        sections += ["", "[%sTop]" % role,
                     "ClassName=" + rect_text(tt["ClassName"]),
                     "NickName=" + rect_text(tt["NickName"]),
                     "TextColorR=255", "TextColorG=255", "TextColorB=255"]
        sections += button_lines(lay["top"])
        sections += ["", "[%sBottom]" % role,
                     "LoginTime=" + rect_text(lay["bottom_text"]["LoginTime"]),
                     "TextColorR=30", "TextColorG=60", "TextColorB=90",
                     "MicRect=%s %s Microphone_volume" % (rect_text(lay["mic"]), thumb_name),
                     "WaveRect=%s %s Speaker_volume" % (rect_text(lay["wave"]), thumb_name),
                     "Banner=%s %s" % (rect_text(lay["banner"]), picture_name(f, banner_name))]
        sections += button_lines(lay["bottom"])
        sections += ["", "[%sList]" % role,
                     "ScrollUp=" + rect_text(lay["scroll_up"]),
                     "ScrollDown=" + rect_text(lay["scroll_down"]),
                     "ListRect=" + rect_text(lay["list_rect"])]
        sections += button_lines(lay["list"])
        sections += ["", "[%sToolBar]" % role, "Browser=" + rect_text(lay["browser"])]
        sections += button_lines(lay["tool"])
    lines += sections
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
