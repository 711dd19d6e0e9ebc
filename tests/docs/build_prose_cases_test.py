#!/usr/bin/env python3
"""The check of the build prose must fail when the prose goes stale.

Each case changes one thing in a copy of the tree's documentation, presets,
test files or build facts, as a later change of the build would, and the
check must name the difference.

Usage: build_prose_cases_test.py SOURCE_DIR FACTS_FILE DOC_TESTED_FILES(comma-separated)
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_prose_test  # noqa: E402

SOURCE, FACTS, DOC_TESTED = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
del sys.argv[1:]


def edit(path, old, new):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if old not in text:
        raise AssertionError(f"{path}: the case's text is not there: {old!r}")
    with open(path, "w", encoding="utf-8") as file:
        file.write(text.replace(old, new, 1))


def swap(facts, old, new):
    if old not in facts:
        raise AssertionError(f"the build facts lack the case's line: {old!r}")
    return facts.replace(old, new, 1)


def append(path, text):
    with open(path, "a", encoding="utf-8") as file:
        file.write(text)


IMAGE = "layer vowelstart_image image vowelstart_core\n"
COMMON_DSP = ("| `vowelstart_common` | `common/` | |\n"
              "| `vowelstart_dsp` | `tools/dsp/` | `vowelstart_common` |\n")

# (what changes, how: fn(tree, facts) -> facts, doc-tested files, a problem it must report)
CASES = [
    ("a new layer in the build",
     lambda tree, facts: facts + "layer vowelstart_plugin plugin vowelstart_core\n",
     DOC_TESTED, "layer vowelstart_plugin (plugin) is built but not listed"),
    ("a layer that links one more",
     lambda tree, facts: swap(facts, IMAGE, IMAGE.replace("_core", "_core,vowelstart_cli")),
     DOC_TESTED, "vowelstart_image links vowelstart_cli, vowelstart_core, not vowelstart_core"),
    ("a layer dropped from the build",
     lambda tree, facts: swap(facts, "layer vowelstart_refine refine \n", ""),
     DOC_TESTED, "layer vowelstart_refine is listed but not built"),
    ("a layer listed above one it links",
     lambda tree, facts: (edit(os.path.join(tree, build_prose_test.DEVELOPMENT), COMMON_DSP,
                               "\n".join(reversed(COMMON_DSP.rstrip("\n").split("\n"))) + "\n"),
                          facts)[-1],
     DOC_TESTED, "layer vowelstart_dsp is listed before vowelstart_common, which it links"),
    ("a target that loses -Wconversion",
     lambda tree, facts: swap(facts, "conversion vowelstart_corpus\n", ""),
     DOC_TESTED, "-Wconversion target vowelstart_corpus is listed but does not exist"),
    ("a target that gains -Wconversion",
     lambda tree, facts: facts + "conversion vowelstart_dsp\n",
     DOC_TESTED, "-Wconversion target vowelstart_dsp is not listed"),
    ("a new configure preset",
     lambda tree, facts: (edit(os.path.join(tree, "CMakePresets.json"), '"name": "debug"',
                               '"name": "tsan"'), facts)[-1],
     DOC_TESTED, "preset tsan is not listed"),
    ("a workflow preset the presets file lacks",
     lambda tree, facts: (append(os.path.join(tree, "docs", "windows.md"),
                                 "\n    cmake --workflow --preset mingw\n"), facts)[-1],
     DOC_TESTED, "docs/windows.md: `cmake --workflow --preset mingw` names no preset"),
    ("a new test label",
     lambda tree, facts: (append(os.path.join(tree, "tests", "docs", "CMakeLists.txt"),
                                 "set_tests_properties(x PROPERTIES LABELS speed)\n"), facts)[-1],
     DOC_TESTED, "test label speed is not listed"),
    ("a page moved without its links",
     lambda tree, facts: (os.rename(os.path.join(tree, "docs", "praat.md"),
                                    os.path.join(tree, "docs", "plugin.md")), facts)[-1],
     DOC_TESTED, "README.md: the link to docs/praat.md leads to no file"),
    ("a script renamed under its documentation",
     lambda tree, facts: (append(os.path.join(tree, "docs", "development.md"),
                                 "\nRun `scripts/make-seeds.sh` first.\n"), facts)[-1],
     DOC_TESTED, "docs/development.md: scripts/make-seeds.sh is not in the tree"),
    ("a doc-tested file left out of the list",
     lambda tree, facts: facts,
     [name for name in DOC_TESTED if name != "docs/report.md"],
     "doc-tested file docs/report.md is not listed"),
]


def copy_tree(tree):
    """The files a case may change, copied; the rest of the tree linked."""
    for entry in os.listdir(SOURCE):
        if entry in ("build", ".git"):
            continue
        if entry in ("CMakePresets.json", "README.md"):
            shutil.copy(os.path.join(SOURCE, entry), tree)
        elif entry in ("docs", "examples", "tests"):
            shutil.copytree(os.path.join(SOURCE, entry), os.path.join(tree, entry))
        else:
            os.symlink(os.path.join(SOURCE, entry), os.path.join(tree, entry))


class StaleProse(unittest.TestCase):
    def test_the_tree_as_it_is_passes(self):
        with open(FACTS, encoding="utf-8") as file:
            self.assertEqual(build_prose_test.check(SOURCE, file.read(), DOC_TESTED), [])

    def test_each_stale_list_is_named(self):
        with open(FACTS, encoding="utf-8") as file:
            facts = file.read()
        for name, change, doc_tested, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tree:
                copy_tree(tree)
                self.assertEqual(build_prose_test.check(tree, facts, DOC_TESTED), [],
                                 "the copy before the change")
                changed = change(tree, facts)
                problems = build_prose_test.check(tree, changed, doc_tested)
                self.assertTrue(any(expected in problem for problem in problems),
                                f"{name}: {expected!r} not among {problems}")


if __name__ == "__main__":
    unittest.main()
