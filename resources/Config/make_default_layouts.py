#!/usr/bin/env python3
"""Writes the shipped window layouts of Quorvel into this folder: the defaults (defaultL.klt,
defaultR.klt, default800L.klt, default800R.klt) and the video-window grids
(layout[800]SL<n>.klt, layout[800]SR<n>.klt and the list forms layout[800]ListSL<n>.klt,
layout[800]ListSR<n>.klt, n = 4, 6 or 9 windows: the main view and 3, 5 or 8 video bars).

A layout file is the frame's placement and the bar-state values in the archive form the program
reads (see client/bars/CWLayoutDoc.h): the placement, twelve reserved words, the record count
and 1678 records (section, entry, value; -1 for a value that is not set), the sections and
entries in the order the program captures them.

The defaults dock the own-video bar and the first video bars in one column on the video side,
the member list on the other side, the top and bottom panes across the frame; the other video
bars wait hidden in the video column. Their heights add up to the room the skin's panes leave:
  screens higher than 600 pixels: main window 1024 x 740, top pane 64, bottom pane 52 -> 624
  screens of 600 pixels:           main window  800 x 572, top pane 52, bottom pane 44 -> 476
The member list's bar is its pane's picture (168, or 140 pixels wide) and the bar's own frame
(5 pixels on each side).
The grids put the main view in the top cell next to the member list and the video bars in the
other cells: the top row's cells are columns on the video side, the lower rows are rows of the
bottom dock. The list form (used at start-up and by the four-, six- and nine-window commands)
keeps the top pane; the plain form hides it and gives its height to the grid. Both keep the
member list, with the own-video bar under it, and the bottom pane.
Run it again after changing the numbers; the files are committed.
"""
import os
import struct

PREFIX = "Quorvin-UI"
TOP, LEFT, RIGHT, BOTTOM = 59419, 59420, 59421, 59422
OWN_VIDEO, MEMBER_LIST, TOP_PANE, BOTTOM_PANE = 109, 110, 115, 117
VIDEO_BARS = list(range(500, 508))

SECTIONS = ["-Bar%d" % i for i in range(28)] + ["-QDBar-%d" % i for i in range(500, 508)] + \
    ["-QDBar-109", "-QDBar-110", "-Summary"]
ENTRIES = ["BarID", "Docking", "MRUDockBottomPos", "MRUDockID", "MRUDockLeftPos", "MRUDockRightPos",
           "MRUDockTopPos", "MRUFloatStyle", "MRUFloatXPos", "MRUFloatYPos", "XPos", "YPos"] + \
    ["Bar#%d" % i for i in range(18)] + \
    ["Bars", "Floating", "Horz", "Visible", "Expanded", "sizeFloatCX", "sizeFloatCY", "sizeHorzCX",
     "sizeHorzCY", "sizeVertCX", "sizeVertCY", "ScreenCX", "ScreenCY"]

SCREENS = {
    # name part: (screen, main window, bar width, shown video bars, column heights, list width)
    "": ((1024, 768), (1024, 740), 200, 3, [156, 156, 156, 156], 178),
    "800": ((800, 600), (800, 572), 160, 2, [160, 158, 158], 150),
}


def put_docking(put, docks, places, screen, horz):
    """The dock rows (side, its bars in order), then each bar's place (bar, side, visible;
    horz(side) its Horz entry), then the summary."""
    n = 0
    for side, bars in docks:
        put("-Bar%d" % n, "BarID", side)
        put("-Bar%d" % n, "Bars", len(bars))
        for k, bar in enumerate(bars):
            put("-Bar%d" % n, "Bar#%d" % k, bar)
        n += 1
    for bar, side, visible in places:
        s = "-Bar%d" % n
        put(s, "BarID", bar)
        put(s, "Visible", 1 if visible else 0)
        put(s, "Floating", 0)
        put(s, "Horz", horz(side))
        put(s, "MRUDockID", side)
        put(s, "XPos", 0)
        put(s, "YPos", 0)
        n += 1
    put("-Summary", "Bars", n)
    put("-Summary", "ScreenCX", screen[0])
    put("-Summary", "ScreenCY", screen[1])


def put_bar_sizes(put, bar, vert, horz, floating):
    """A bar's sizes (cx, cy) docked upright, docked across and floating."""
    s = "-QDBar-%d" % bar
    put(s, "sizeVertCX", vert[0])
    put(s, "sizeVertCY", vert[1])
    put(s, "sizeHorzCX", horz[0])
    put(s, "sizeHorzCY", horz[1])
    put(s, "sizeFloatCX", floating[0])
    put(s, "sizeFloatCY", floating[1])


def profile_for(screen, main, bar_width, shown, heights, list_width, seat_left):
    values = {}

    def put(section, entry, value):
        values[(PREFIX + section, entry)] = value

    video_side = RIGHT if seat_left else LEFT
    seat_side = LEFT if seat_left else RIGHT
    column = [OWN_VIDEO] + VIDEO_BARS
    sides = [(TOP, [TOP_PANE]), (LEFT, column if video_side == LEFT else [MEMBER_LIST]),
             (RIGHT, column if video_side == RIGHT else [MEMBER_LIST]), (BOTTOM, [BOTTOM_PANE])]
    room = sum(heights)
    places = [(OWN_VIDEO, video_side, True), (MEMBER_LIST, seat_side, True), (TOP_PANE, TOP, True),
              (BOTTOM_PANE, BOTTOM, True)]
    places += [(bar, video_side, i < shown) for i, bar in enumerate(VIDEO_BARS)]
    put_docking(put, sides, places, screen, lambda side: 1)
    for i, bar in enumerate(column):
        height = heights[i] if i < len(heights) else heights[-1]
        put_bar_sizes(put, bar, (bar_width, height), (bar_width, bar_width), (186, 179))
    put_bar_sizes(put, MEMBER_LIST, (list_width, room), (main[0], list_width), (list_width, room))
    return values


# name part: (screen, main window, top pane, bottom pane, list bar width, own-video height)
GRID_SCREENS = {
    "": ((1024, 768), (1024, 740), 64, 52, 178, 150),
    "800": ((800, 600), (800, 572), 52, 44, 150, 130),
}
# windows in the grid (main view included): (columns, rows)
GRIDS = {4: (2, 2), 6: (3, 2), 9: (3, 3)}


def grid_profile(screen, main, top, bottom, list_width, own_height, windows, seat_left,
                 list_form):
    values = {}

    def put(section, entry, value):
        values[(PREFIX + section, entry)] = value

    columns, rows = GRIDS[windows]
    video_side = RIGHT if seat_left else LEFT
    seat_side = LEFT if seat_left else RIGHT
    width = main[0] - list_width
    height = main[1] - bottom - (top if list_form else 0)
    cell_w, cell_h = width // columns, height // rows
    # The main view takes the top row's cell beside the member list.
    main_column = 0 if seat_left else columns - 1
    cells = [(c, r) for r in range(rows) for c in range(columns) if (c, r) != (main_column, 0)]
    video_columns = []  # bars docked as columns on the video side, inner first
    bottom_rows = [[] for _ in range(rows - 1)]
    shown = {}
    for bar, (c, r) in zip(VIDEO_BARS, cells):
        shown[bar] = (c, r)
        if r == 0:
            video_columns.append((abs(c - main_column), bar))
        else:
            bottom_rows[r - 1].append((c, bar))
    video_columns = [bar for _, bar in sorted(video_columns)]
    hidden = [bar for bar in VIDEO_BARS if bar not in shown]

    def side_entries(groups):
        entries = []
        for k, group in enumerate(groups):
            if k > 0:
                entries.append(0)
            entries.extend(group)
        return entries

    sides = [(TOP, [[TOP_PANE]]),
             (seat_side, [[MEMBER_LIST, OWN_VIDEO]]),
             (video_side, [[bar] for bar in video_columns + hidden]),
             # the grid's rows first (nearest the main view), the bottom pane along the edge
             (BOTTOM, [[bar for _, bar in sorted(row)] for row in bottom_rows] + [[BOTTOM_PANE]])]
    places = [(OWN_VIDEO, seat_side, True), (MEMBER_LIST, seat_side, True),
              (TOP_PANE, TOP, list_form), (BOTTOM_PANE, BOTTOM, True)]
    for bar in VIDEO_BARS:
        c_r = shown.get(bar)
        places.append((bar, video_side if c_r is None or c_r[1] == 0 else BOTTOM, c_r is not None))
    put_docking(put, [(side, side_entries(groups)) for side, groups in sides], places, screen,
                lambda side: 1 if side in (TOP, BOTTOM) else 0)
    room = main[1] - bottom - (top if list_form else 0)
    for bar in [OWN_VIDEO] + VIDEO_BARS:
        if bar == OWN_VIDEO:
            w, h = list_width, own_height
        else:
            w, h = cell_w, cell_h
        put_bar_sizes(put, bar, (w, h), (w, h), (186, 179))
    put_bar_sizes(put, MEMBER_LIST, (list_width, room - own_height), (main[0], list_width),
                  (list_width, room - own_height))
    return values


def text(s):
    data = s.encode("ascii")
    assert len(data) < 255
    return struct.pack("<B", len(data)) + data


def layout_file(values, main, screen):
    left = (screen[0] - main[0]) // 2
    top = 0
    out = struct.pack("<III", 44, 0, 1)
    out += struct.pack("<iiii", -1, -1, -1, -1)
    out += struct.pack("<iiii", left, top, left + main[0], top + main[1])
    out += b"\0" * 48
    records = []
    for suffix in SECTIONS:
        for entry in ENTRIES:
            records.append((PREFIX + suffix, entry, values.get((PREFIX + suffix, entry), -1)))
    records.append(("Layout Setting", PREFIX, -1))
    out += struct.pack("<H", len(records))
    for i, (section, entry, value) in enumerate(records):
        if i == 0:
            out += struct.pack("<HHH", 0xFFFF, 1, 8) + b"CWRegKey"
        else:
            out += struct.pack("<H", 0x8001)
        out += text(section) + text(entry) + struct.pack("<i", value)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for part, (screen, main_size, bar_width, shown, heights, list_width) in SCREENS.items():
        for side, seat_left in (("L", True), ("R", False)):
            values = profile_for(screen, main_size, bar_width, shown, heights, list_width, seat_left)
            name = "default%s%s.klt" % (part, side)
            with open(os.path.join(here, name), "wb") as f:
                f.write(layout_file(values, main_size, screen))
    for part, (screen, main_size, top, bottom, list_width, own_height) in GRID_SCREENS.items():
        for windows in GRIDS:
            for side, seat_left in (("L", True), ("R", False)):
                for form, list_form in (("", False), ("List", True)):
                    values = grid_profile(screen, main_size, top, bottom, list_width, own_height,
                                          windows, seat_left, list_form)
                    name = "layout%s%sS%s%d.klt" % (part, form, side, windows)
                    with open(os.path.join(here, name), "wb") as f:
                        f.write(layout_file(values, main_size, screen))


if __name__ == "__main__":
    main()
