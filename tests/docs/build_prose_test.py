#!/usr/bin/env python3
"""Checks the prose that describes the build against the build itself.

docs/development.md marks its lists with `<!-- build-facts: KIND -->` before
them; each is compared with what the build says:

  layers      a table of `library` | `folder/` | `libraries it links` | ...,
              lowest first, against the layers CMake configured (the facts
              file tests/docs/CMakeLists.txt writes)
  conversion  the targets named in the paragraph, against those built with
              -Wconversion
  presets     a bullet per configure preset, against CMakePresets.json
  labels      a bullet per test label, against the LABELS the tests set

and every `cmake --preset`, `cmake --build --preset`, `cmake --workflow
--preset` and `ctest --preset` the documentation shows must name a preset of
that kind, every relative link must lead to a file of the tree, and so must
every path of the tree written as code (`bench/accuracy.py`, `tests/tools/`).
Last, the files given must be those that hold doc-test markers.

Usage: build_prose_test.py SOURCE_DIR FACTS_FILE DOC_TESTED_FILES(comma-separated)
"""
import json
import os
import re
import sys

DEVELOPMENT = "docs/development.md"
MARKER = re.compile(r"^<!-- build-facts: (\w+) -->$")
DOC_TEST_MARKER = re.compile(r"^<!-- doc-test: (run in repo|run in scratch|output) -->$", re.M)
NAME = re.compile(r"`([^`]+)`")
PRESET_USE = re.compile(r"\b(cmake --build|cmake --workflow|cmake|ctest) --preset[ =]([\w-]+)")
LINK = re.compile(r"\]\(([^)#\s]+)(#[^)]*)?\)")
PRESET_KIND = {"cmake": "configurePresets", "cmake --build": "buildPresets",
               "cmake --workflow": "workflowPresets", "ctest": "testPresets"}


def marked_blocks(text):
    """{kind: [lines of the block after the marker]} for each build-facts marker."""
    lines = text.split("\n")
    blocks = {}
    for number, line in enumerate(lines):
        match = MARKER.match(line)
        if not match:
            continue
        i = number + 1
        while i < len(lines) and lines[i] == "":
            i += 1
        block = []
        while i < len(lines) and lines[i] != "":
            block.append(lines[i])
            i += 1
        blocks[match.group(1)] = block
    return blocks


def read_facts(text):
    """(layers {library: (folder, [linked layers])} in build order, conversion set)."""
    layers, conversion = {}, set()
    for line in text.splitlines():
        parts = line.split(" ")
        if parts[0] == "layer":
            layers[parts[1]] = (parts[2], [name for name in parts[3].split(",") if name])
        elif parts[0] == "conversion":
            conversion.add(parts[1])
    return layers, conversion


def check_layers(block, layers):
    problems = []
    rows = [row for row in block if row.startswith("|")][2:]  # after the head and its rule
    documented = {}
    for row in rows:
        cells = [cell.strip() for cell in row.strip("|").split("|")]
        if len(cells) < 3 or not NAME.findall(cells[0]):
            problems.append(f"a layer row that names no library: {row}")
            continue
        library = NAME.findall(cells[0])[0]
        folder = NAME.findall(cells[1])[0].rstrip("/") if NAME.findall(cells[1]) else ""
        if library in documented:
            problems.append(f"layer {library} is listed twice")
        for below in NAME.findall(cells[2]):
            if below not in documented:
                problems.append(f"layer {library} is listed before {below}, which it links")
        documented[library] = (folder, sorted(NAME.findall(cells[2])))
    for library, (folder, linked) in layers.items():
        if library not in documented:
            problems.append(f"layer {library} ({folder}) is built but not listed")
        elif documented[library][0] != folder:
            problems.append(f"layer {library} is in {folder}/, not {documented[library][0]}/")
        elif documented[library][1] != sorted(linked):
            problems.append(f"layer {library} links {', '.join(sorted(linked)) or 'no layer'}, "
                            f"not {', '.join(documented[library][1]) or 'no layer'}")
    for library in documented:
        if library not in layers:
            problems.append(f"layer {library} is listed but not built")
    return problems


def check_names(kind, documented, actual):
    problems = []
    for name in sorted(actual - documented):
        problems.append(f"{kind} {name} is not listed")
    for name in sorted(documented - actual):
        problems.append(f"{kind} {name} is listed but does not exist")
    return problems


def bullet_names(block):
    return {NAME.findall(line)[0] for line in block if line.startswith("- ") and NAME.findall(line)}


def test_labels(source):
    labels = set()
    for folder, _, files in os.walk(os.path.join(source, "tests")):
        for name in files:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                with open(os.path.join(folder, name), encoding="utf-8") as file:
                    for match in re.finditer(r"\bLABELS\s+\"?([\w;]+)", file.read()):
                        labels.update(match.group(1).split(";"))
    return labels


def check_preset_uses(name, text, presets):
    problems = []
    for match in PRESET_USE.finditer(text):
        kind = PRESET_KIND[match.group(1)]
        known = {preset["name"] for preset in presets.get(kind, []) if not preset.get("hidden")}
        if match.group(2) not in known:
            problems.append(f"{name}: `{match.group(0)}` names no preset of {kind}")
    return problems


def check_links(source, name, text):
    problems = []
    for match in LINK.finditer(text):
        target = match.group(1)
        if re.match(r"[a-z]+:", target):
            continue
        if not os.path.exists(os.path.join(source, os.path.dirname(name), target)):
            problems.append(f"{name}: the link to {target} leads to no file")
    return problems


def check_paths(source, name, text):
    """A file (its last part has an extension) or a folder (it ends in /) named
    in code from one of the tree's top folders; patterns and placeholders are
    passed over."""
    tops = {entry for entry in os.listdir(source)
            if os.path.isdir(os.path.join(source, entry)) and entry not in ("build", ".git")}
    problems = []
    for match in NAME.finditer(text):
        path = match.group(1)
        if (" " in path or "/" not in path or path.split("/")[0] not in tops
                or re.search(r"[<>*{}$]", path)):
            continue
        if (path.endswith("/") or "." in path.split("/")[-1]) and \
                not os.path.exists(os.path.join(source, path)):
            problems.append(f"{name}: {path} is not in the tree")
    return problems


def documentation(source):
    """Relative paths of the Markdown files users read."""
    found = ["README.md"] if os.path.exists(os.path.join(source, "README.md")) else []
    for folder in ("docs", "examples"):
        for root, _, files in os.walk(os.path.join(source, folder)):
            found += [os.path.relpath(os.path.join(root, name), source)
                      for name in files if name.endswith(".md")]
    return sorted(found)


def check(source, facts_text, doc_tested):
    with open(os.path.join(source, DEVELOPMENT), encoding="utf-8") as file:
        blocks = marked_blocks(file.read())
    with open(os.path.join(source, "CMakePresets.json"), encoding="utf-8") as file:
        presets = json.load(file)
    layers, conversion = read_facts(facts_text)
    found = []
    for kind in ("layers", "conversion", "presets", "labels"):
        if kind not in blocks:
            found.append(f"no list marked build-facts: {kind}")
    if "layers" in blocks:
        found += check_layers(blocks["layers"], layers)
    if "conversion" in blocks:
        named = set(NAME.findall(" ".join(blocks["conversion"])))
        found += check_names("-Wconversion target", named, conversion)
    if "presets" in blocks:
        configure = {preset["name"] for preset in presets["configurePresets"]
                     if not preset.get("hidden")}
        found += check_names("preset", bullet_names(blocks["presets"]), configure)
    if "labels" in blocks:
        found += check_names("test label", bullet_names(blocks["labels"]), test_labels(source))
    problems = [f"{DEVELOPMENT}: {problem}" for problem in found]
    marked = set()
    for name in documentation(source):
        with open(os.path.join(source, name), encoding="utf-8") as file:
            text = file.read()
        problems += check_preset_uses(name, text, presets)
        problems += check_links(source, name, text)
        problems += check_paths(source, name, text)
        if DOC_TEST_MARKER.search(text):
            marked.add(name)
    problems += [f"tests/docs/CMakeLists.txt: {problem}"
                 for problem in check_names("doc-tested file", set(doc_tested), marked)]
    return problems


def main():
    source, facts, doc_tested = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
    with open(facts, encoding="utf-8") as file:
        problems = check(source, file.read(), doc_tested)
    for problem in problems:
        print(problem)
    print(f"build_prose_test: {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
