#!/usr/bin/env python3
"""Builds a golden case's expected.map from its hand-written listing.

usage: make_expected.py [--check] CASEDIR|LISTING...

Each CASEDIR/expected.records (or a listing file given by path) describes one
map, one line per piece, every field of every record spelled out; the bytes
are written to expected.map beside it. With --check nothing is written: the
script fails when a committed expected.map differs from its listing.

Only development needs this script; the tests read the committed maps.

Listing lines ('#' starts a comment; values are integers or the constant
names below, joined with '|' for bit sets; strings are quoted and taken
byte for byte, backslashes included):

  magic
  header name="" author="" desc="" music="" sky="" width=N height=N
  block textures|panels|items|areas|triggers size=N   (opens a block; size checked)
  texture name="" anim=N
  panel x= y= w= h= tex= type= alpha= flags=
  item x= y= type= options=
  area x= y= type= dir=
  trigger x= y= w= h= enabled= texpan= type= act= keys= ; DATA
      DATA is one of, as the trigger type requires:
      exit map=""
      teleport x= y= kelt= silent= dir=
      door panel= nosound= kelt=
      switch x= y= w= h= wait= count= monster= random=
      damage damage= interval= kind=
      none                      (a type without data: 128 zero bytes)
  close                         (closes the open block)
  end                           (the end block)
  length N                      (the whole file must be N bytes)
"""
import os
import re
import struct
import sys

NAMES = {
    # block types
    "BLOCK_END": 0, "BLOCK_TEXTURES": 1, "BLOCK_PANELS": 2, "BLOCK_ITEMS": 3,
    "BLOCK_AREAS": 4, "BLOCK_TRIGGERS": 6, "BLOCK_HEADER": 7,
    # panel types and flags
    "PANEL_NONE": 0, "PANEL_WALL": 1, "PANEL_BACK": 2, "PANEL_FORE": 4, "PANEL_WATER": 8,
    "PANEL_ACID1": 16, "PANEL_ACID2": 32, "PANEL_STEP": 64, "PANEL_LIFTUP": 128,
    "PANEL_LIFTDOWN": 256, "PANEL_OPENDOOR": 512, "PANEL_CLOSEDOOR": 1024,
    "PANEL_BLOCKMON": 2048, "PANEL_LIFTLEFT": 4096, "PANEL_LIFTRIGHT": 8192,
    "PANEL_FLAG_BLENDING": 1, "PANEL_FLAG_HIDE": 2, "PANEL_FLAG_WATERTEXTURES": 4,
    # item types and options
    "ITEM_NONE": 0, "ITEM_MEDKIT_SMALL": 1, "ITEM_MEDKIT_LARGE": 2, "ITEM_MEDKIT_BLACK": 3,
    "ITEM_ARMOR_GREEN": 4, "ITEM_ARMOR_BLUE": 5, "ITEM_SPHERE_BLUE": 6,
    "ITEM_SPHERE_WHITE": 7, "ITEM_SUIT": 8, "ITEM_OXYGEN": 9, "ITEM_INVUL": 10,
    "ITEM_WEAPON_SAW": 11, "ITEM_WEAPON_SHOTGUN1": 12, "ITEM_WEAPON_SHOTGUN2": 13,
    "ITEM_WEAPON_CHAINGUN": 14, "ITEM_WEAPON_ROCKETLAUNCHER": 15, "ITEM_WEAPON_PLASMA": 16,
    "ITEM_WEAPON_BFG": 17, "ITEM_WEAPON_SUPERPULEMET": 18, "ITEM_AMMO_BULLETS": 19,
    "ITEM_AMMO_BULLETS_BOX": 20, "ITEM_AMMO_SHELLS": 21, "ITEM_AMMO_SHELLS_BOX": 22,
    "ITEM_AMMO_ROCKET": 23, "ITEM_AMMO_ROCKET_BOX": 24, "ITEM_AMMO_CELL": 25,
    "ITEM_AMMO_CELL_BIG": 26, "ITEM_AMMO_BACKPACK": 27, "ITEM_KEY_RED": 28,
    "ITEM_KEY_GREEN": 29, "ITEM_KEY_BLUE": 30, "ITEM_WEAPON_KASTET": 31,
    "ITEM_WEAPON_PISTOL": 32, "ITEM_BOTTLE": 33, "ITEM_HELMET": 34, "ITEM_JETPACK": 35,
    "ITEM_INVIS": 36, "ITEM_WEAPON_FLAMETHROWER": 37, "ITEM_AMMO_FUELCAN": 38,
    "ITEM_OPTION_ONLYDM": 1, "ITEM_OPTION_FALL": 2,
    # area types
    "AREA_NONE": 0, "AREA_PLAYERPOINT1": 1, "AREA_PLAYERPOINT2": 2, "AREA_DMPOINT": 3,
    "AREA_REDFLAG": 4, "AREA_BLUEFLAG": 5, "AREA_DOMFLAG": 6, "AREA_REDTEAMPOINT": 7,
    "AREA_BLUETEAMPOINT": 8,
    # trigger types, activation and key bits
    "TRIGGER_NONE": 0, "TRIGGER_EXIT": 1, "TRIGGER_TELEPORT": 2, "TRIGGER_OPENDOOR": 3,
    "TRIGGER_CLOSEDOOR": 4, "TRIGGER_DOOR": 5, "TRIGGER_DOOR5": 6, "TRIGGER_CLOSETRAP": 7,
    "TRIGGER_TRAP": 8, "TRIGGER_PRESS": 9, "TRIGGER_SECRET": 10, "TRIGGER_LIFTUP": 11,
    "TRIGGER_LIFTDOWN": 12, "TRIGGER_LIFT": 13, "TRIGGER_TEXTURE": 14, "TRIGGER_ON": 15,
    "TRIGGER_OFF": 16, "TRIGGER_ONOFF": 17, "TRIGGER_SOUND": 18,
    "TRIGGER_SPAWNMONSTER": 19, "TRIGGER_SPAWNITEM": 20, "TRIGGER_MUSIC": 21,
    "TRIGGER_PUSH": 22, "TRIGGER_SCORE": 23, "TRIGGER_MESSAGE": 24, "TRIGGER_DAMAGE": 25,
    "TRIGGER_HEALTH": 26, "TRIGGER_SHOT": 27, "TRIGGER_EFFECT": 28,
    "ACTIVATE_PLAYERCOLLIDE": 1, "ACTIVATE_MONSTERCOLLIDE": 2, "ACTIVATE_PLAYERPRESS": 4,
    "ACTIVATE_MONSTERPRESS": 8, "ACTIVATE_SHOT": 16, "ACTIVATE_NOMONSTER": 32,
    "ACTIVATE_CUSTOM": 255,
    "KEY_RED": 1, "KEY_GREEN": 2, "KEY_BLUE": 4, "KEY_REDTEAM": 8, "KEY_BLUETEAM": 16,
    # game ticks: SECTOTICK(n) = n * 1000 // 28 (truncating), spelled out for reading
    "TICKS0": 0, "TICKS1": 35, "TICKS2": 71, "TICKS3": 107, "TICKS5": 178, "TICKS10": 357,
}

BLOCKS = {"textures": (1, 65), "panels": (2, 18), "items": (3, 10), "areas": (4, 10),
          "triggers": (6, 148)}

# Field kinds: i32, i16 (low 16 bits of a value that fits 16 bits), u8, bool, sN (string of N).
RECORDS = {
    "header": [("name", "s32"), ("author", "s32"), ("desc", "s256"), ("music", "s64"),
               ("sky", "s64"), ("width", "i16"), ("height", "i16")],
    "texture": [("name", "s64"), ("anim", "u8")],
    "panel": [("x", "i32"), ("y", "i32"), ("w", "i16"), ("h", "i16"), ("tex", "i16"),
              ("type", "i16"), ("alpha", "u8"), ("flags", "u8")],
    "item": [("x", "i32"), ("y", "i32"), ("type", "u8"), ("options", "u8")],
    "area": [("x", "i32"), ("y", "i32"), ("type", "u8"), ("dir", "u8")],
    "trigger": [("x", "i32"), ("y", "i32"), ("w", "i16"), ("h", "i16"), ("enabled", "u8"),
                ("texpan", "i32"), ("type", "u8"), ("act", "u8"), ("keys", "u8")],
}
DATA = {
    "exit": [("map", "s16")],
    "teleport": [("x", "i32"), ("y", "i32"), ("kelt", "bool"), ("silent", "bool"),
                 ("dir", "u8")],
    "door": [("panel", "i32"), ("nosound", "bool"), ("kelt", "bool")],
    "switch": [("x", "i32"), ("y", "i32"), ("w", "i16"), ("h", "i16"), ("wait", "i16"),
               ("count", "i16"), ("monster", "i32"), ("random", "bool")],
    "damage": [("damage", "i16"), ("interval", "i16"), ("kind", "u8")],
    "none": [],
}
# Which data layout each trigger type carries.
DATAOF = {1: "exit", 2: "teleport", 25: "damage"}
DATAOF.update({t: "door" for t in (3, 4, 5, 6, 7, 8, 11, 12, 13)})
DATAOF.update({t: "switch" for t in (9, 15, 16, 17)})

TOKEN = re.compile(r'\s*([a-z]+)=("[^"]*"|\S+)')


class Bad(Exception):
    pass


def number(text):
    """An integer, a constant name, or several of them joined with '|' (or-ed)."""
    total = 0
    for part in text.split("|"):
        if part in NAMES:
            total |= NAMES[part]
            continue
        try:
            v = int(part, 0)
        except ValueError:
            raise Bad("not a number or known name: " + part)
        if "|" not in text:
            return v
        total |= v
    return total


def uncomment(line):
    """LINE without its '#' comment; a '#' inside quotes is kept."""
    quoted = False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == "#" and not quoted:
            return line[:i]
    return line


def encode(kind, raw):
    if kind[0] == "s":
        if not (raw.startswith('"') and raw.endswith('"')):
            raise Bad("string expected: " + raw)
        data = raw[1:-1].encode("latin-1")
        width = int(kind[1:])
        return data[:width] + bytes(max(0, width - len(data)))
    v = number(raw)
    if kind == "i32":
        if not -2**31 <= v < 2**31:
            raise Bad("out of the int32 range: %d" % v)
        return struct.pack("<i", v)
    if kind == "i16":
        if not -2**15 <= v < 2**16:
            raise Bad("does not fit 16 bits: %d" % v)
        return struct.pack("<H", v & 0xFFFF)
    if kind == "u8":
        if not -128 <= v < 256:
            raise Bad("does not fit a byte: %d" % v)
        return bytes([v & 0xFF])
    if kind == "bool":
        if v not in (0, 1):
            raise Bad("boolean expected: %d" % v)
        return bytes([v])
    raise AssertionError(kind)


def fields(layout, text):
    """Encodes TEXT (name=value pairs) by LAYOUT; every field exactly once, in order."""
    pairs = []
    pos = 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            if text[pos:].strip():
                raise Bad("cannot read: " + text[pos:])
            break
        pairs.append((m.group(1), m.group(2)))
        pos = m.end()
    names = [n for n, _ in pairs]
    want = [n for n, _ in layout]
    if names != want:
        raise Bad("fields %s, expected %s" % (" ".join(names), " ".join(want)))
    values = dict(pairs)
    return b"".join(encode(k, values[n]) for n, k in layout), values


def build(listing):
    out = bytearray()
    block = None  # (name, start of content, declared size)
    for lineno, line in enumerate(open(listing, encoding="latin-1"), 1):
        body = uncomment(line.rstrip("\n")).strip()
        if not body:
            continue
        word, _, rest = body.partition(" ")
        try:
            if word == "magic":
                out += b"MAP\x01"
            elif word == "header":
                if block:
                    raise Bad("header inside a block")
                rec, _ = fields(RECORDS["header"], rest)
                out += bytes([7]) + struct.pack("<ii", 0, len(rec)) + rec
            elif word == "block":
                if block:
                    raise Bad("block inside a block")
                name, _, size = rest.partition(" ")
                if name not in BLOCKS or not size.startswith("size="):
                    raise Bad("block NAME size=N expected")
                out += bytes([BLOCKS[name][0]]) + struct.pack("<ii", 0, -1)
                block = (name, len(out), int(size[5:]))
            elif word == "close":
                if not block:
                    raise Bad("close without a block")
                name, start, size = block
                real = len(out) - start
                if real != size:
                    raise Bad("block %s holds %d bytes, the listing says %d" % (name, real, size))
                if real % BLOCKS[name][1]:
                    raise Bad("block %s is no whole number of records" % name)
                out[start - 4:start] = struct.pack("<i", real)
                block = None
            elif word == "end":
                if block:
                    raise Bad("end inside a block")
                out += bytes(9)
            elif word == "length":
                if len(out) != int(rest):
                    raise Bad("the map is %d bytes, the listing says %s" % (len(out), rest))
            elif word in ("texture", "panel", "item", "area", "trigger"):
                want = {"texture": "textures", "panel": "panels", "item": "items",
                        "area": "areas", "trigger": "triggers"}[word]
                if not block or block[0] != want:
                    raise Bad("%s outside a %s block" % (word, want))
                if word != "trigger":
                    out += fields(RECORDS[word], rest)[0]
                    continue
                head, sep, data = rest.partition(";")
                if not sep:
                    raise Bad("trigger without '; DATA'")
                rec, values = fields(RECORDS["trigger"], head)
                kind, _, dfields = data.strip().partition(" ")
                typ = number(values["type"])
                if kind != DATAOF.get(typ, "none"):
                    raise Bad("trigger type %d carries %s data, not %s"
                              % (typ, DATAOF.get(typ, "none"), kind))
                rec += fields(DATA[kind], dfields)[0]
                out += rec + bytes(148 - len(rec))
            else:
                raise Bad("unknown line")
        except Bad as e:
            raise SystemExit("%s:%d: %s" % (listing, lineno, e))
    if block:
        raise SystemExit("%s: block %s is not closed" % (listing, block[0]))
    return bytes(out)


def main(argv):
    check = "--check" in argv
    paths = [a for a in argv if a != "--check"]
    if not paths:
        raise SystemExit(__doc__)
    status = 0
    for p in paths:
        listing = os.path.join(p, "expected.records") if os.path.isdir(p) else p
        target = os.path.join(os.path.dirname(listing), "expected.map")
        data = build(listing)
        if check:
            try:
                old = open(target, "rb").read()
            except OSError:
                old = None
            if old != data:
                print("%s: differs from %s" % (target, listing))
                status = 1
        else:
            with open(target, "wb") as f:
                f.write(data)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
