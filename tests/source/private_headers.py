#!/usr/bin/env python3
"""Each folder of src/ keeps its headers to itself but for those it declares.

Reads every #include "FOLDER/NAME.h" in src/ and fails on each that reaches
into another folder for a header that folder does not open to the includer:
to every folder (PUBLIC), or to the conversion library's own layers and
zarncheck's checks (LIBRARY), which take the passes one by one. Every other
header is private to its folder. Fails too on a listed header that is gone
and on an include that climbs out of a folder ("../").

    private_headers.py SRC_DIR
"""
import os
import re
import sys

# Folders that take the conversion's passes one by one: its layers, and
# zarncheck's checks (the reader, the analysis and the tables on their own).
LIBRARY_FOLDERS = {"level", "analysis", "mapwriter", "convert", "core", "zarncheck"}

# Per folder: the headers every folder may include ("*": all of them), and
# those open to LIBRARY_FOLDERS only. docs/development.md says why.
HEADERS = {
    # The base every layer stands on.
    "common": {"public": ["*"]},
    # The map format's constants, for its writers and readers alike.
    "format": {"public": ["format.h"]},
    # The library entry and the types in its signature.
    "core": {"public": ["entry.h"]},
    "level": {"public": ["source.h"],
              "library": ["level.h", "reader.h", "doorwalls.h", "rectindex.h"]},
    "analysis": {"public": ["textures.h", "warnings.h"], "library": ["doors.h"]},
    "mapwriter": {"public": ["sink.h", "binary.h"], "library": ["records.h", "triggers.h"]},
    "convert": {"library": ["triggers.h", "writemap.h"]},
    # The level file, the map file put in place, the signal guard.
    "files": {"public": ["levelfile.h", "mapfile.h", "signalguard.h"]},
    # Texture images opened, sized and decoded.
    "image": {"public": ["imagefile.h", "beneath.h", "imageheader.h"]},
    # The companions' frame.
    "program": {"public": ["program.h"]},
    # The map read back, for vokkdump, vokkrender and the page.
    "mapread": {"public": ["mapread.h", "source.h", "problem.h", "blocks.h", "records.h"]},
    # The picture of a map, for zarnport and the page.
    "vokkrender": {"public": ["render.h", "output.h", "model.h", "scene.h", "svg.h",
                              "rasterize.h", "png.h", "texture.h"]},
    # zarncheck's checks and their report, for zarnport and the page.
    "zarncheck": {"public": ["checklevel.h", "report.h"]},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def opened(folder, name, includer):
    """Whether FOLDER opens its header NAME to the folder INCLUDER."""
    declared = HEADERS.get(folder, {})
    public = declared.get("public", [])
    if "*" in public or name in public:
        return True
    return includer in LIBRARY_FOLDERS and name in declared.get("library", [])


def main():
    src = sys.argv[1]
    problems, count = [], 0
    for folder, declared in sorted(HEADERS.items()):
        for name in declared.get("public", []) + declared.get("library", []):
            if name != "*" and not os.path.isfile(os.path.join(src, folder, name)):
                problems.append(f"src/{folder}/{name}: declared, but no such header")
    for root, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, file)
            includer = os.path.relpath(root, src).split(os.sep)[0]
            shown = "src/" + os.path.relpath(path, src)
            with open(path, encoding="utf-8") as f:
                for n, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m is None:
                        continue
                    header = m.group(1)
                    if ".." in header.split("/"):
                        problems.append(f"{shown}:{n}: \"{header}\" climbs out of its folder")
                        continue
                    if "/" not in header:
                        continue  # the folder's own, or a generated one
                    count += 1
                    folder, _, name = header.partition("/")
                    if folder != includer and not opened(folder, name, includer):
                        problems.append(
                            f"{shown}:{n}: \"{header}\": src/{folder} keeps it from src/{includer}")
    for p in problems:
        print(p)
    print(f"{count} includes read, {len(problems)} problems")
    if count == 0:
        print("no include found under " + src)
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
