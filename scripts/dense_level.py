#!/usr/bin/env python3
"""Writes a dense generated level, the kind that makes a busy picture.

usage: dense_level.py OUT.qmt

A 1600 x 960 level of 10 x 6 rooms: block walls all round and between the
rooms, a door in each wall between two rooms with an opening trigger on one
side and a closing one on the other, every third door a timed door instead
(3 to 8 seconds), extenders and on/off switches that set off other triggers,
teleports between rooms, an exit, items of every kind and spawn points:
about 2000 tiles. Its texture names are those of examples/hall, so convert
it from that folder. The same level every run (a fixed seed).
"""
import random
import sys

W, H, ROOM, COLS, ROWS = 1600, 960, 160, 10, 6
BLOCK, FLOOR, DOOR = 4, 1, 3  # texture entries: block 16x16, floor 32x16, door 16x32


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rnd = random.Random(18)
    tiles = []

    def wall(tex, x, y):
        tiles.append([0, tex, x, y])

    def trigger(kind, sub, x, y, sx, sy, x0=0, y0=0, x1=0, y1=0):
        t = [kind, sub, x, y, "%g" % sx, "%g" % sy]
        if sub != 8:
            t += [x0, y0]
        if sub not in (7, 8):
            t += [x1, y1]
        tiles.append(t)

    # The outer walls.
    for x in range(0, W, 16):
        wall(BLOCK, x, 0)
        wall(BLOCK, x, H - 16)
    for y in range(16, H - 16, 16):
        wall(BLOCK, 0, y)
        wall(BLOCK, W - 16, y)
    door = 0
    # Walls between rooms side by side, each with a door in its middle.
    for c in range(1, COLS):
        x = c * ROOM
        for r in range(ROWS):
            top = r * ROOM
            gap = top + ROOM // 2 - 16
            for y in range(max(top, 16), min(top + ROOM, H - 16), 16):
                if gap <= y < gap + 32:
                    continue
                wall(BLOCK, x, y)
            wall(DOOR, x, gap)
            target = (x, gap, x + 16, gap + 32)
            if door % 3 == 2:
                trigger(45, 100 + 3 + door % 6, x - 24, gap, 1, 2, *target)
            else:
                trigger(45, 1, x - 24, gap, 1, 2, *target)
                trigger(44, 0, x + 24, gap, 1, 2, *target)
            door += 1
    # Walls between rooms one above the other, with a floor door.
    for r in range(1, ROWS):
        y = r * ROOM
        for c in range(COLS):
            left = c * ROOM
            gap = left + ROOM // 2 - 16
            for x in range(max(left, 16), min(left + ROOM, W - 16), 16):
                if gap <= x < gap + 32:
                    continue
                wall(BLOCK, x, y)
            wall(FLOOR, gap, y)
            target = (gap, y, gap + 32, y + 16)
            if door % 3 == 2:
                trigger(45, 100 + 3 + door % 6, gap, y - 24, 2, 1, *target)
            else:
                trigger(45, 1, gap, y - 24, 2, 1, *target)
                trigger(44, 0, gap, y + 24, 2, 1, *target)
            door += 1
    # Extenders and switches in some rooms, each aimed at a trigger nearby.
    openers = [t for t in tiles if t[0] == 45 and t[1] == 1]
    for i, t in enumerate(rnd.sample(openers, 12)):
        x, y = t[2], t[3]
        sub = [4, 5, 3, 503][i % 4]
        trigger(44, sub, x - 40, y + 40, 1, 1, x, y, x + 16, y + 32)
    # Teleports from one room to another.
    for i in range(8):
        c, r = rnd.randrange(COLS), rnd.randrange(ROWS)
        dc, dr = rnd.randrange(COLS), rnd.randrange(ROWS)
        trigger(44, 7, c * ROOM + 40, r * ROOM + 100, 1, 2, dc * ROOM + 60, dr * ROOM + 60)
    trigger(44, 8, W - 60, H - 60, 2, 2)
    # Items and spawn points on the floor of the rooms.
    kinds = list(range(11, 39)) + [49, 50]
    for i in range(360):
        c, r = rnd.randrange(COLS), rnd.randrange(ROWS)
        tiles.append([kinds[i % len(kinds)], 0, c * ROOM + rnd.randrange(24, ROOM - 24),
                      r * ROOM + rnd.randrange(24, ROOM - 24)])
    for i in range(12):
        tiles.append([39 + i % 3, 0, rnd.randrange(32, W - 32), rnd.randrange(32, H - 48)])
    with open(sys.argv[1], "w", newline="\n") as f:
        f.write("Dense\nA generated level of %d tiles\n%d\n%d\n*NO_MUSIC\n*NO_BACKGROUND\n"
                % (len(tiles), W, H))
        f.write("5\nwalls\\floor.png\nwalls\\brick.png\nwalls\\door.png\nwalls\\block.png\n")
        for t in tiles:
            f.write("".join("%s\n" % v for v in t))


if __name__ == "__main__":
    main()
