#!/usr/bin/env python3
"""Puts the browser page together as one file.

usage: webpage.py WEBDIR MODULE.js VERSION OUTPUT.html

WEBDIR/page.html holds the markup with the markers {{STYLE}}, {{SCRIPT}},
{{SCRIPTHASH}}, {{WORKER}} and {{VERSION}}; page.css goes in as it is, and
page.js with vokkrender's viewer (viewer.js) as the page's one script, whose
hash the content security policy names ({{SCRIPTHASH}}): no other script
runs in the page. The worker's script (the vendored zip library, the
compiled module and worker.js) goes in as the text of a script element that
the page turns into a Worker through a blob: URL, so the file needs nothing
beside it.
"""
import base64
import hashlib
import os
import sys

# The page's one script element, as page.html holds it: its text is what
# the hash is taken of.
SCRIPT_ELEMENT = "<script>\n{{SCRIPT}}\n</script>"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def inline(text, what):
    # Inside <script>...</script> only "</script" would end the element early.
    if "</script" in text.lower():
        sys.exit(f"webpage.py: {what} holds '</script': it cannot be inlined")
    return text


def main():
    web, module, version, output = sys.argv[1:5]
    worker = "\n".join([
        read(os.path.join(web, "vendor/fflate/fflate.min.js")),
        read(module),
        read(os.path.join(web, "worker.js")),
    ])
    page = read(os.path.join(web, "page.html"))
    if page.count(SCRIPT_ELEMENT) != 1:
        sys.exit("webpage.py: page.html has not one " + SCRIPT_ELEMENT.replace("\n", ""))
    # page.js first: its "use strict" holds for the whole script.
    script = inline(read(os.path.join(web, "page.js")) + read(os.path.join(web, "viewer.js")), "the page's script")
    digest = hashlib.sha256(("\n" + script + "\n").encode("utf-8")).digest()
    for marker, text in (("{{STYLE}}", read(os.path.join(web, "page.css"))),
                         ("{{SCRIPTHASH}}", "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"),
                         ("{{SCRIPT}}", script),
                         ("{{WORKER}}", inline(worker, "the worker's script")),
                         ("{{VERSION}}", version)):
        if marker not in page:
            sys.exit(f"webpage.py: page.html has no {marker}")
        page = page.replace(marker, text)
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
