#!/usr/bin/env python3
"""Writes the media broadcast window's skin into the default skin folder "Normal":
"reelcast.ini", the background and hot pictures, the slider tracks and thumb, and the
shape picture (white is cut away) used when the description asks for the picture shape.

It draws with the helpers of make_default_skin.py, so the output is the same on every
machine. Run it after changing the window's look; the outputs are kept in the repository.
"""
import os

import make_default_skin as skin

OUT = skin.SKIN
W, H = 600, 460
VIDEO = (48, 70, 552, 391)
PROGRESS = (48, 398, 552, 414)
VOLUME = (330, 428, 430, 444)
BALANCE = (450, 428, 550, 444)
CHAMFER = 14
OFFSET = 3  # the polygon is moved by (3, 3) when it becomes the window's shape
BUTTONS = [  # command, glyph, tip, rectangle
    (4000, "upload", "Open", (48, 420, 80, 452)),
    (4001, "play", "Play", (88, 420, 120, 452)),
    (4002, "pause", "Pause", (128, 420, 160, 452)),
    (4003, "stop", "Stop", (168, 420, 200, 452)),
    (4004, "fit", "Full_screen", (208, 420, 240, 452)),
    (4008, "close", "Close", (556, 14, 586, 44)),
]
ACCENT = skin.TEACHER_ACCENT


def outline():
    c = CHAMFER
    return [(c, 0), (W - c, 0), (W, c), (W, H - c), (W - c, H), (c, H), (0, H - c), (0, c)]


def close_glyph(p, rect, state):
    x0, y0, x1, y1 = rect
    face = ACCENT if state == "hot" else skin.darker(ACCENT, 0.25)
    p.fill(x0, y0, x1, y1, face)
    p.frame(x0, y0, x1, y1, skin.darker(ACCENT, 0.5))
    fg = (255, 255, 255)
    for i in range(6, x1 - x0 - 6):
        for d in (0, 1):
            p.set(x0 + i + d, y0 + i, fg)
            p.set(x1 - 1 - i - d, y0 + i, fg)


def face(state):
    p = skin.Picture(W, H, (255, 255, 255))
    p.polygon(outline(), skin.PANEL_DARK)
    p.vgradient(0, 0, W, 60, skin.lighter(ACCENT, 0.15), ACCENT)
    p.vgradient(0, 60, W, H, skin.PANEL_LIGHT, skin.PANEL_DARK)
    # the chamfered corners stay white: the shape picture cuts them away
    for (x, y) in ((0, 0), (W, 0), (0, H), (W, H)):
        for k in range(CHAMFER):
            for j in range(CHAMFER - k):
                p.set(abs(x - k) - (1 if x else 0), abs(y - j) - (1 if y else 0), (255, 255, 255))
    # a film strip in the title band
    for i in range(18):
        p.fill(20 + i * 28, 20, 40 + i * 28, 40, skin.darker(ACCENT, 0.45))
        p.fill(24 + i * 28, 24, 36 + i * 28, 36, skin.lighter(ACCENT, 0.6))
    if True:
        x0, y0, x1, y1 = VIDEO
        p.frame(x0 - 2, y0 - 2, x1 + 2, y1 + 2, skin.darker(ACCENT, 0.5))
        p.fill(x0, y0, x1, y1, (16, 20, 24))
    for _, g, _, r in BUTTONS:
        if g == "close":
            close_glyph(p, r, state)
        else:
            skin.draw_button(p, r, g, state, ACCENT)
    return p


def track(rect):
    x0, y0, x1, y1 = rect
    p = skin.Picture(x1 - x0, y1 - y0, skin.PANEL_DARK)
    skin.slider_track(p, (0, 0, x1 - x0, y1 - y0), ACCENT)
    return p


def shape():
    p = skin.Picture(W, H, (255, 255, 255))
    p.polygon(outline(), (0, 0, 0))
    return p


def write_mono_bmp(path, p):
    # one bit a pixel: 0 black (kept), 1 white (cut away)
    row_bytes = ((p.w + 31) // 32) * 4
    data = bytearray()
    for y in range(p.h - 1, -1, -1):
        line = bytearray(row_bytes)
        for x in range(p.w):
            if p.px[y][x] == (255, 255, 255):
                line[x // 8] |= 0x80 >> (x % 8)
        data += line
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    offset = 14 + 40 + len(palette)
    header = skin.struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = skin.struct.pack("<IiiHHIIiiII", 40, p.w, p.h, 1, 1, 0, len(data), 2835, 2835, 2, 2)
    with open(path, "wb") as f:
        f.write(header + info + palette + data)


def main():
    written = []

    def bmp(name, picture):
        skin.write_bmp(os.path.join(OUT, name), picture.w, picture.h, picture.px)
        written.append(name)

    with open(os.path.join(OUT, "RcBack.jpg"), "wb") as f:
        f.write(skin.encode_jpeg(face("cold")))
    written.append("RcBack.jpg")
    with open(os.path.join(OUT, "RcHot.jpg"), "wb") as f:
        f.write(skin.encode_jpeg(face("hot")))
    written.append("RcHot.jpg")
    bmp("RcTrack.bmp", track(PROGRESS))
    bmp("RcVolume.bmp", track(VOLUME))
    thumb = skin.slider_thumb(10, 16, ACCENT)
    bmp("RcThumb.bmp", thumb)
    write_mono_bmp(os.path.join(OUT, "RcShape.bmp"), shape())
    written.append("RcShape.bmp")

    def rect(r):
        return "%d %d %d %d" % r

    lines = ["; The media broadcast window of skin \"Normal\".",
             "; Written by make_reelcast_skin.py; picture names are relative to this folder.",
             "", "[Main]", "Title=Reelcast", "ImageName=RcBack.jpg", "ImageHot=RcHot.jpg",
             "Video=" + rect(VIDEO), "", "[Slider]",
             "Progress=%s RcTrack.bmp RcThumb.bmp" % rect(PROGRESS),
             "Volume=%s RcVolume.bmp RcThumb.bmp" % rect(VOLUME),
             "Balance=%s RcVolume.bmp RcThumb.bmp" % rect(BALANCE), "", "[Button]",
             "Count=%d" % len(BUTTONS)]
    for i, (cid, _, tip, r) in enumerate(BUTTONS):
        lines.append("Button%d=%s %d %s" % (i + 1, rect(r), cid, tip))
    pts = outline()
    lines += ["", "[PolyPoint]", "count=%d" % len(pts)]
    for i, (x, y) in enumerate(pts):
        lines.append("Point%d=%d %d" % (i + 1, x - OFFSET, y - OFFSET))
    with open(os.path.join(OUT, "reelcast.ini"), "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    print("wrote reelcast.ini and %d pictures under %s" % (len(written), os.path.relpath(OUT)))


if __name__ == "__main__":
    main()
