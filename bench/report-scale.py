#!/usr/bin/env python3
"""How the report page scales: a page of about 10,000 vowels, its size, and
how long headless chromium takes to make it usable.

Makes a corpus of copies of examples/corpus (28 vowels in 5 recordings each
copy), runs vowelstart-corpus --report on it (-j 2), and opens the page
--runs times, each in a fresh browser (the browser test's driver, over the
DevTools pipe). "Usable" is: the page's script has run (its cards sorted,
filtered and counted) and the cards on the first screen are drawn. Prints
the page's size per vowel, the time from the navigation to usable (median
and each run's, wall time as seen from here, and the page's own clock) and
the page's JavaScript heap then.

Usage: report-scale.py [--bin DIR] [--vowels N] [--runs N] [--work DIR]
  --bin     the built vowelstart-corpus (default build/release/bin, then
            build/ci/bin)
  --vowels  at least this many vowels (default 10000)
  --runs    loads of the page (default 5)
  --work    keep the corpus and the page here (default: a temporary folder)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "browser"))
import report_browser_test as driver  # noqa: E402

EXAMPLE_VOWELS = 28

# The cards on the first screen are drawn: those whose box meets the window.
USABLE = """(() => {
  if (!document.body || document.body.dataset.ready !== '1') return false;
  const inView = Array.from(document.querySelectorAll('#cards .card')).filter(c => {
    if (c.hidden || c.dataset.status !== 'ok') return false;
    const r = c.getBoundingClientRect();
    return r.bottom > 0 && r.top < window.innerHeight;
  });
  return inView.length > 0 && inView.every(c => c.dataset.drawn === '1');
})()"""


def program(bin_dir):
    for folder in ([bin_dir] if bin_dir else
                   [os.path.join(SOURCE, "build", "release", "bin"),
                    os.path.join(SOURCE, "build", "ci", "bin")]):
        path = os.path.join(folder, "vowelstart-corpus")
        if os.path.exists(path):
            return path
    sys.exit("report-scale: no vowelstart-corpus built (give --bin)")


def make_corpus(folder, vowels):
    copies = -(-vowels // EXAMPLE_VOWELS)
    example = os.path.join(SOURCE, "examples", "corpus")
    for copy in range(copies):
        for speaker in ("anna", "ben", "carl"):
            shutil.copytree(os.path.join(example, speaker),
                            os.path.join(folder, f"copy{copy:04d}", speaker))
    return copies


def load_once(page, work):
    browser = driver.Browser(os.path.join(work, "profile"))
    try:
        driver.WAIT_SECONDS = 120
        began = time.monotonic()
        browser.call("Page.navigate", session=True, url="file://" + page)
        deadline = began + 120
        while not browser.evaluate(USABLE):
            if time.monotonic() > deadline:
                raise TimeoutError("the page did not become usable in 120 s")
            time.sleep(0.02)
        wall = time.monotonic() - began
        own = browser.evaluate("performance.now()") / 1000
        heap = browser.evaluate("performance.memory ? performance.memory.usedJSHeapSize : 0")
        return wall, own, heap
    finally:
        browser.close()
        shutil.rmtree(os.path.join(work, "profile"), ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin")
    parser.add_argument("--vowels", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work")
    args = parser.parse_args()
    if not driver.CHROMIUM:
        sys.exit("report-scale: chromium not found")
    work = args.work or tempfile.mkdtemp(prefix="report-scale-")
    os.makedirs(work, exist_ok=True)
    corpus = os.path.join(work, "corpus")
    if not os.path.isdir(corpus):
        make_corpus(corpus, args.vowels)
    page = os.path.join(work, "report.html")
    table = os.path.join(work, "table.csv")
    began = time.monotonic()
    subprocess.run([program(args.bin), "--no-progress", "-j", "2", "--report", page, "-o", table,
                    corpus], check=True)
    run_seconds = time.monotonic() - began
    with open(table, encoding="utf-8") as file:
        rows = sum(1 for _ in file) - 1
    size = os.path.getsize(page)
    print(f"{rows} vowels; the run took {run_seconds:.1f} s")
    print(f"page: {size / 1e6:.1f} MB, {size / rows / 1000:.2f} KB per vowel")
    loads = [load_once(page, work) for _ in range(args.runs)]
    walls = [load[0] for load in loads]
    print(f"usable after {statistics.median(walls):.2f} s (median of {len(loads)}; each: " +
          ", ".join(f"{w:.2f}" for w in walls) + ")")
    print(f"the page's own clock: {statistics.median(load[1] for load in loads):.2f} s; "
          f"JavaScript heap {statistics.median(load[2] for load in loads) / 1e6:.0f} MB")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
