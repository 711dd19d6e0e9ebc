#!/usr/bin/env python3
"""Each man page's SYNOPSIS shows what its program's --help offers.

vowelstart: every option --help lists. vowelstart-corpus, whose options the
SYNOPSIS gathers as [options]: every option of the usage lines, the forms a
run takes (--points, --textgrid, --join ...).

Usage: man_synopsis_test.py BIN_DIR DOCS_DIR
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z0-9-]*)")


def synopsis(page):
    """The SYNOPSIS section's words, troff's fonts and escapes taken out."""
    with open(page, encoding="utf-8") as file:
        text = file.read()
    section = text.split(".SH SYNOPSIS", 1)[1].split("\n.SH ", 1)[0]
    section = re.sub(r"\\f[BIRP]", "", section).replace("\\-", "-").replace("\\&", "")
    return set(OPTION.findall(section))


def help_options(program, usage_only):
    done = subprocess.run([program, "--help"], capture_output=True, text=True, check=True)
    lines = done.stdout.splitlines()
    found = set()
    if usage_only:  # the first paragraph: "usage: PROGRAM ..." and the forms under it
        for line in lines[:lines.index("")] if "" in lines else lines:
            words = line.split()
            words = words[1:] if words and words[0] == "usage:" else words
            found.update(OPTION.findall(" ".join(words[1:])))  # past the program's name
    else:  # the option lists: the first word of each line that begins with one
        for line in lines:
            if re.match(r"\s+-", line):
                found.update(OPTION.findall(line.split()[0]))
    return found


def main():
    bin_dir, docs = sys.argv[1], sys.argv[2]
    failures = 0
    for name, usage_only in (("vowelstart", False), ("vowelstart-corpus", True)):
        offered = help_options(os.path.join(bin_dir, name), usage_only)
        shown = synopsis(os.path.join(docs, name + ".1"))
        missing = sorted(offered - shown)
        if not offered or missing:
            print(f"FAILED: {name}.1's SYNOPSIS lacks {missing} (--help offers {sorted(offered)})")
            failures += 1
        else:
            print(f"ok: {name}.1's SYNOPSIS shows {sorted(offered)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
