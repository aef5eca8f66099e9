#!/usr/bin/env python3
"""No mutable variable at namespace scope (nor a function's static one) in src/.

Reads the symbol tables of the object files that the build made from src/
and fails on every object placed in a writable data section (.data, .bss,
their thread-local forms), which is where mutable globals and statics land;
constants and tables go to read-only sections. The one allowed exception is
what a signal handler must reach, in the signal guard.

With --wasm, BUILD_DIR is the browser page's build (WebAssembly objects):
there each global has a data segment of its own, named after its section
and symbol (".bss.NAME"), which OBJ2YAML (LLVM's) lists.

    no_mutable_globals.py [--wasm OBJ2YAML] BUILD_DIR SRC_DIR
"""
import os
import re
import subprocess
import sys

# Source files whose writable globals are allowed, and why.
ALLOWED = {
    "files/signalguard.cpp": "the signal handler reaches the guarded path only through globals",
}
WRITABLE = re.compile(r"^\.(data|bss|tdata|tbss)(\.|$)")
# Sections that are writable only while relocating; the unwinder's own
# references (DW.ref.*) are the compiler's, not ours.
EXEMPT = re.compile(r"^\.data\.rel\.ro")
# The browser build: a data segment's name in the object's linking section.
SEGMENT = re.compile(r"^\s+Name:\s+(\.(?:data|bss|tdata|tbss)\.(\S+))$")
# Function statics inside the binding library's headers (embind's caches of
# its method callers and their guards), and stb_image's statics (its last
# failure's reason and load flags, compiled into the page's decoder): the
# libraries', not ours.
LIBRARY = re.compile(r"^(_Z(GV)?ZN10emscripten|_ZL\d+stbi__)")


def objects(build):
    """(source path relative to src/, object path) for each object built from src/."""
    for root, _, files in os.walk(build):
        for name in files:
            if not name.endswith(".cpp.o"):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, build)
            # Top-level targets: CMakeFiles/T.dir/src/A/B.cpp.o; subfolders:
            # src/A/CMakeFiles/T.dir/B.cpp.o.
            # A source of another folder of src/ is under "__/" there.
            m = re.match(r"CMakeFiles/[^/]+\.dir/src/(.+)\.o$", rel) or re.match(
                r"src/([^/]+)/CMakeFiles/[^/]+\.dir/(.+)\.o$", rel)
            if m is None:
                continue
            source = m.group(1) if m.lastindex == 1 else m.group(1) + "/" + m.group(2)
            yield os.path.normpath(source.replace("__/", "../")), path


def writable(path):
    """(name, section) of each object of PATH in a writable section (ELF)."""
    table = subprocess.run(["objdump", "-t", "-C", path], capture_output=True, text=True,
                           check=True).stdout
    for line in table.splitlines():
        # ADDRESS FLAGS SECTION\tSIZE NAME; only objects (flag O), and
        # every thread-local symbol, which objdump shows without it.
        m = re.match(r"^[0-9a-f]+ (.{7}) (\S+)\t[0-9a-f]+ +(.*)$", line)
        if m is None:
            continue
        section, name = m.group(2), m.group(3)
        if "O" not in m.group(1) and not section.startswith((".tbss", ".tdata")):
            continue
        if not WRITABLE.match(section) or EXEMPT.match(section) or "DW.ref." in name:
            continue
        yield name, section


def writable_wasm(obj2yaml, path):
    """(name, segment) of each writable data segment of PATH (WebAssembly)."""
    text = subprocess.run([obj2yaml, path], capture_output=True, text=True, check=True).stdout
    for line in text.splitlines():
        m = SEGMENT.match(line)
        if m is not None and not LIBRARY.match(m.group(2)):
            yield m.group(2), m.group(1)


def main():
    args = sys.argv[1:]
    obj2yaml = None
    if args[:1] == ["--wasm"]:
        obj2yaml, args = args[1], args[2:]
    build, src = args
    problems, count = [], 0
    for source, path in sorted(objects(build)):
        if not os.path.exists(os.path.join(src, source)):
            continue  # an object left from a file that moved away
        count += 1
        found = writable_wasm(obj2yaml, path) if obj2yaml else writable(path)
        for name, section in found:
            if source in ALLOWED:
                continue
            problems.append(f"src/{source}: {name} ({section})")
    for p in problems:
        print(p)
    print(f"{count} objects read, {len(problems)} mutable globals")
    if count == 0:
        print("no object built from src/ found")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
