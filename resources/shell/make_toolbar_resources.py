#!/usr/bin/env python3
"""Writes the tool-bar descriptions and the button pictures of the shell's tool bars.

A tool-bar description (toolbar/<id>.tbr) holds little-endian 16-bit words: version 1, button
width, button height, item count, then one command id per item (0 = separator). Each picture
strip (bitmap/<id>.bmp) is a 24-bit BMP with one button picture after another from left to
right; magenta (255, 0, 255) is transparent. The pictures are drawn here from simple shapes.
Run it after changing a tool bar; the outputs are kept in the repository.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = (255, 0, 255)

TOOLBARS = {
    245: (32, 32, [180, 32864]),
    466: (32, 32, [103, 2]),
    208: (16, 15, [1205, 1204, 1073, 1206, 1203, 1212]),
    249: (16, 15, [3000, 3103, 32908, 3104, 32835, 32843]),
}


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[KEY] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def ring(self, cx, cy, r, c, skip=None):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) < 0.75 and not (skip and skip(x, y)):
                    self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)


BLACK, WHITE, GREY = (0, 0, 0), (255, 255, 255), (128, 128, 128)
RED, GREEN, BLUE = (200, 30, 30), (30, 150, 40), (40, 70, 190)
YELLOW, BROWN = (235, 200, 60), (140, 90, 40)


def page(c, x0, y0, x1, y1):
    c.fill(x0, y0, x1, y1, WHITE)
    c.frame(x0, y0, x1, y1, BLACK)


def folder(c, s):
    c.fill(1 * s, 4 * s, 14 * s, 12 * s, YELLOW)
    c.frame(1 * s, 4 * s, 14 * s, 12 * s, BROWN)
    c.fill(1 * s, 3 * s, 6 * s, 4 * s, BROWN)


def stop(c, s):
    c.fill(3 * s, 3 * s, 12 * s, 11 * s, RED)
    c.frame(3 * s, 3 * s, 12 * s, 11 * s, BLACK)


def arrow_pointer(c, s):
    pts = [(3, 1), (3, 12), (6, 9), (9, 13), (10, 12), (8, 8), (12, 8)]
    for i in range(len(pts)):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % len(pts)]
        c.line(x0 * s, y0 * s, x1 * s, y1 * s, BLACK)
    for y in range(3, 9):
        for x in range(4, 4 + (y - 2)):
            if x < 8:
                c.set(x * s, y * s, WHITE)


def refresh(c, s, double=False):
    c.ring(8 * s, 7 * s, 5 * s, GREEN, skip=lambda x, y: x > 8 * s and y < 5 * s)
    c.line(9 * s, 1 * s, 12 * s, 2 * s, GREEN)
    c.line(9 * s, 1 * s, 10 * s, 4 * s, GREEN)
    if double:
        c.ring(8 * s, 7 * s, 2 * s, GREEN)


def letter_a(c, s):
    c.line(3 * s, 13 * s, 8 * s, 1 * s, BLUE)
    c.line(8 * s, 1 * s, 13 * s, 13 * s, BLUE)
    c.line(5 * s, 9 * s, 11 * s, 9 * s, BLUE)


def paste(c, s):
    c.fill(2 * s, 2 * s, 11 * s, 13 * s, BROWN)
    c.fill(5 * s, 1 * s, 8 * s, 3 * s, GREY)
    page(c, 7 * s, 6 * s, 14 * s, 14 * s)


def new_page(c, s):
    page(c, 3 * s, 1 * s, 12 * s, 13 * s)
    c.line(9 * s, 1 * s, 12 * s, 4 * s, BLACK)


def save(c, s):
    c.fill(2 * s, 1 * s, 13 * s, 13 * s, BLUE)
    c.fill(4 * s, 2 * s, 11 * s, 6 * s, WHITE)
    c.fill(5 * s, 9 * s, 10 * s, 13 * s, GREY)


def delete(c, s):
    c.line(3 * s, 2 * s, 12 * s, 12 * s, RED)
    c.line(4 * s, 2 * s, 13 * s, 12 * s, RED)
    c.line(12 * s, 2 * s, 3 * s, 12 * s, RED)
    c.line(13 * s, 2 * s, 4 * s, 12 * s, RED)


def view_paper(c, s):
    page(c, 2 * s, 1 * s, 10 * s, 13 * s)
    for y in (4, 6, 8):
        c.line(4 * s, y * s, 8 * s, y * s, GREY)
    c.ring(11 * s, 9 * s, 2 * s, BLACK)
    c.line(12 * s, 11 * s, 14 * s, 13 * s, BLACK)


def setting(c, s):
    c.disc(8 * s, 7 * s, 5 * s, GREY)
    c.disc(8 * s, 7 * s, 2 * s, KEY)
    c.ring(8 * s, 7 * s, 5 * s, BLACK)


def full_screen(c, s):
    c.frame(3 * s, 3 * s, 12 * s, 11 * s, BLUE)
    for (x0, y0, dx, dy) in ((1, 1, 1, 1), (14, 1, -1, 1), (1, 13, 1, -1), (14, 13, -1, -1)):
        c.line(x0 * s, y0 * s, (x0 + 3 * dx) * s, (y0 + 3 * dy) * s, BLACK)


def annotate(c, s):
    for d in range(2):
        c.line((3 + d) * s, 12 * s, (12 + d) * s, 3 * s, BROWN)
    c.line(2 * s, 13 * s, 3 * s, 12 * s, BLACK)
    c.fill(12 * s, 2 * s, 13 * s, 3 * s, RED)


PICTURES = {
    # bitmap id: (button width, button height, drawers)
    249: (16, 15, [arrow_pointer, refresh, lambda c, s: refresh(c, s, True), letter_a, paste,
                   folder]),
    208: (16, 15, [new_page, folder, save, delete, view_paper, setting]),
    218: (32, 32, [full_screen, stop]),
    466: (32, 32, [annotate, stop]),
}


def write_bmp(path, canvas):
    row = (canvas.w * 3 + 3) & ~3
    data = bytearray()
    for y in range(canvas.h - 1, -1, -1):
        line = bytearray()
        for (r, g, b) in canvas.px[y]:
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h, 1, 24, 0, len(data), 2835, 2835,
                       0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


def main():
    for tid, (w, h, ids) in TOOLBARS.items():
        with open(os.path.join(HERE, 'toolbar', '%d.tbr' % tid), 'wb') as f:
            f.write(struct.pack('<%dH' % (4 + len(ids)), 1, w, h, len(ids), *ids))
    for bid, (w, h, drawers) in PICTURES.items():
        strip = Canvas(w * len(drawers), h)
        scale = w // 16
        for i, draw in enumerate(drawers):
            one = Canvas(w, h)
            draw(one, scale)
            for y in range(h):
                for x in range(w):
                    strip.px[y][i * w + x] = one.px[y][x]
        write_bmp(os.path.join(HERE, 'bitmap', '%d.bmp' % bid), strip)


if __name__ == '__main__':
    main()
