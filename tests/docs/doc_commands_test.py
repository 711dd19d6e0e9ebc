#!/usr/bin/env python3
"""Runs the commands that the documentation marks, and compares what they print.

In a Markdown file, the line `<!-- doc-test: run in repo -->` or
`<!-- doc-test: run in scratch -->` comes before an indented code block that is
run with bash; `<!-- doc-test: output -->` comes before the block of lines that
the run before it must print last on standard output (a build that comes first
prints its own lines before them). "repo" runs in the source
tree; "scratch" in a fresh folder, one per file, that links the tree's `build`
and `examples` and has an empty `docs/`, so that the tree itself is never
changed. Blocks run in the order of the files given and, within a file, in the
order they stand.

Usage: doc_commands_test.py SOURCE_DIR FILE...
"""
import os
import re
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^<!-- doc-test: (run in repo|run in scratch|output) -->$")


def blocks(path):
    """(kind, text, line number) for each marked block of the file."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    found = []
    for number, line in enumerate(lines):
        match = MARKER.match(line)
        if not match:
            continue
        i = number + 1
        while i < len(lines) and lines[i] == "":
            i += 1
        code = []
        while i < len(lines) and (lines[i].startswith("    ") or lines[i] == ""):
            code.append(lines[i][4:])
            i += 1
        while code and code[-1] == "":
            code.pop()
        if not code:
            sys.exit(f"{path}:{number + 1}: a doc-test marker without a code block after it")
        found.append((match.group(1), "\n".join(code), number + 1))
    return found


def main():
    source, files = sys.argv[1], sys.argv[2:]
    failures = 0
    ran = 0
    for name in files:
        path = os.path.join(source, name)
        with tempfile.TemporaryDirectory() as scratch:
            for entry in ("build", "examples"):
                os.symlink(os.path.join(source, entry), os.path.join(scratch, entry))
            os.mkdir(os.path.join(scratch, "docs"))
            last = None
            for kind, text, line in blocks(path):
                where = f"{name}:{line}"
                if kind == "output":
                    if last is None:
                        print(f"{where}: an output block without a run before it")
                        failures += 1
                    elif not ("\n" + last.stdout).endswith("\n" + text + "\n"):
                        print(f"{where}: printed\n{last.stdout}instead of\n{text}")
                        failures += 1
                    last = None
                    continue
                folder = source if kind == "run in repo" else scratch
                last = subprocess.run(["bash", "-c", "set -eo pipefail\n" + text], cwd=folder,
                                      capture_output=True, text=True, check=False)
                ran += 1
                if last.returncode != 0:
                    print(f"{where}: exited with {last.returncode}\n{text}\n{last.stderr}")
                    failures += 1
    print(f"doc_commands_test: {ran} blocks run, {failures} failures")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
