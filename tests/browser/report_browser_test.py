#!/usr/bin/env python3
"""vowelstart-corpus --report, opened in a real browser (Debian's chromium,
headless, driven over its DevTools pipe with the standard library alone).

For the example corpus and for a corpus of error rows and odd names and
labels, it checks from the DOM after the page's script has run: one card per
row with the table's onsets, labels as text, the order by distance, the
filter to errors, a click and the keys, no request to the network and no
error in the console; and that a screenshot is not blank.

Usage: report_browser_test.py PROGRAM SOURCE_DIR [SCREENSHOT.png]
Exit status 77 (skipped) without chromium, unless CI is set.
"""
import base64
import csv
import fcntl
import json
import os
import queue
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

PROGRAM = None
SOURCE = None
SCREENSHOT = None
CHROMIUM = shutil.which("chromium")
WAIT_SECONDS = 30


class Browser:
    """One headless chromium and one page, over --remote-debugging-pipe."""

    def __init__(self, profile):
        to_browser = os.pipe()
        from_browser = os.pipe()

        def as_fds_3_and_4():
            reads = fcntl.fcntl(to_browser[0], fcntl.F_DUPFD, 10)
            writes = fcntl.fcntl(from_browser[1], fcntl.F_DUPFD, 10)
            os.dup2(reads, 3)
            os.dup2(writes, 4)

        self.process = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--remote-debugging-pipe", "--user-data-dir=" + profile,
             "--window-size=1280,900", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=as_fds_3_and_4, close_fds=False)
        os.close(to_browser[0])
        os.close(from_browser[1])
        self.out = os.fdopen(to_browser[1], "wb")
        self.incoming = os.fdopen(from_browser[0], "rb")
        self.next_id = 0
        self.replies = {}
        self.events = queue.Queue()
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)[
            "sessionId"]
        for domain in ("Page", "Runtime", "Network", "Log"):
            self.call(domain + ".enable", session=True)

    def _read(self):
        buffer = b""
        while True:
            chunk = self.incoming.read1(65536)
            if not chunk:
                with self.lock:
                    self.replies[None] = "closed"
                    self.lock.notify_all()
                return
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                data = json.loads(message)
                if "id" in data:
                    with self.lock:
                        self.replies[data["id"]] = data
                        self.lock.notify_all()
                else:
                    self.events.put(data)

    def call(self, method, session=False, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        self.out.write(json.dumps(message).encode() + b"\0")
        self.out.flush()
        deadline = time.monotonic() + WAIT_SECONDS
        with self.lock:
            while self.next_id not in self.replies:
                if None in self.replies:
                    raise RuntimeError("chromium closed its pipe")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(method)
                self.lock.wait(left)
            reply = self.replies.pop(self.next_id)
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", session=True, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression):
        deadline = time.monotonic() + WAIT_SECONDS
        while not self.evaluate(expression):
            if time.monotonic() > deadline:
                raise TimeoutError(expression)
            time.sleep(0.05)

    def drain_events(self):
        events = []
        while True:
            try:
                events.append(self.events.get_nowait())
            except queue.Empty:
                return events

    def click(self, selector):
        """A click of the mouse in the middle of the element, as a user's."""
        box = self.evaluate(f"(() => {{ const e = document.querySelector({json.dumps(selector)}); "
                            "e.scrollIntoView(); const r = e.getBoundingClientRect(); "
                            "return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", session=True, type=kind, x=box[0], y=box[1],
                      button="left", clickCount=1)

    def key(self, key, keycode):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", session=True, type=kind, key=key, code=key,
                      windowsVirtualKeyCode=keycode)

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, TimeoutError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.out.close()
        self.incoming.close()


def png_pixels(data):
    """(width, height, rows of RGB(A) bytes) of an 8-bit, non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            assert depth == 8 and interlace == 0 and colour in (2, 6)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def greys_of(packed, count):
    """The greys of a card's data-spec, decoded as the program packs them."""
    codes = [nibble for byte in packed for nibble in (byte >> 4, byte & 15)]
    greys, at = [], 0
    while len(greys) < count:
        code = codes[at]
        at += 1
        if code:
            greys.append(code)
        else:
            greys.extend([0] * min(codes[at] + 1, count - len(greys)))
            at += 1
    return greys


# IMA ADPCM's table of steps, written out here too: a wrong entry in the
# page's shows as a difference.
ADPCM_STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
    73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408,
    449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767]


def sound_of(codes):
    """The samples of a card's data-audio, from -1 to 1."""
    predicted, index, sound = 0, 0, []
    for code in (nibble for byte in codes for nibble in (byte >> 4, byte & 15)):
        step = ADPCM_STEPS[index]
        difference = step >> 3
        if code & 4:
            difference += step
        if code & 2:
            difference += step >> 1
        if code & 1:
            difference += step >> 2
        predicted = max(-32768, min(32767, predicted + (-difference if code & 8 else difference)))
        index = max(0, min(88, index + [-1, -1, -1, -1, 2, 4, 6, 8][code & 7]))
        sound.append(predicted / 32768)
    return sound


TEXTGRID_HEAD = 'File type = "ooTextFile"\nObject class = "TextGrid"\n\nxmin = 0\nxmax = {xmax}\n' \
                'tiers? <exists>\nsize = 1\nitem []:\n    item [1]:\n        class = "IntervalTier"\n' \
                '        name = "{tier}"\n        xmin = 0\n        xmax = {xmax}\n' \
                '        intervals: size = {size}\n'


def textgrid(xmax, tier, intervals):
    text = TEXTGRID_HEAD.format(xmax=xmax, tier=tier, size=len(intervals))
    for i, (start, end, label) in enumerate(intervals, 1):
        label = label.replace('"', '""')
        text += (f'        intervals [{i}]:\n            xmin = {start}\n'
                 f'            xmax = {end}\n            text = "{label}"\n')
    return text


ODD_LABELS = ['ɑː', 'say "ah"', '<b>a</b> & b', '<script>document.title="x"</script>',
              "it's &amp;"]


def odd_corpus(folder):
    """Rows whose names and labels are odd, and rows that fail: a point past
    the recording's end, and a recording that is no WAV file."""
    example = os.path.join(SOURCE, "examples", "vowels.wav")
    speaker = os.path.join(folder, "<ann> & \"bo\"")
    os.makedirs(speaker)
    wav = os.path.join(speaker, "it's <odd>.wav")
    shutil.copy(example, wav)
    intervals = [(0, 0.15, ""), (0.15, 0.43, ODD_LABELS[0]), (0.43, 0.7, ""),
                 (0.7, 0.97, ODD_LABELS[1]), (0.97, 1.14, ""), (1.14, 1.36, ODD_LABELS[2]),
                 (1.36, 1.64, ""), (1.64, 1.87, ODD_LABELS[3]), (1.87, 2.55, ""),
                 (2.55, 2.86, ODD_LABELS[4]), (2.86, 5.0, ""), (5.0, 6.0, "AA1")]
    with open(wav[:-4] + ".TextGrid", "w", encoding="utf-8") as file:
        file.write(textgrid(6.0, "ann - phones", intervals))
    # A whole-file error: no tier of the name asked for, so no vowel at all.
    untiered = os.path.join(folder, "untiered.wav")
    shutil.copy(example, untiered)
    with open(untiered[:-4] + ".TextGrid", "w", encoding="utf-8") as file:
        file.write(textgrid(3.0, "words", [(0, 1.0, ""), (1.0, 2.0, "hello"), (2.0, 3.0, "")]))
    broken = os.path.join(folder, "broken.wav")
    with open(broken, "wb") as file:
        file.write(b"RIFF\x04\x00\x00\x00WAVE")
    with open(broken[:-4] + ".TextGrid", "w", encoding="utf-8") as file:
        file.write(textgrid(1.0, "phones", [(0, 0.2, ""), (0.2, 0.6, "IY1"), (0.6, 1.0, "")]))


def run_report(workdir, arguments):
    """The table's rows and the page's path, run from the source folder."""
    page = os.path.join(workdir, "report.html")
    table = os.path.join(workdir, "table.csv")
    run = subprocess.run([PROGRAM, "--no-progress", "--report", page, "-o", table, *arguments],
                         capture_output=True, text=True, timeout=120, cwd=SOURCE)
    if not os.path.exists(page):
        raise AssertionError(f"no report; status {run.returncode}: {run.stderr}")
    with open(table, newline="", encoding="utf-8") as file:
        rows = list(csv.DictReader(file))
    return page, rows


CARDS = """Array.from(document.querySelectorAll('#cards .card')).map(c => ({
  wav: c.dataset.wav, item: c.dataset.item, onset: c.dataset.onset, status: c.dataset.status,
  label: c.querySelector('.label').textContent, error: c.classList.contains('error'),
  hidden: c.hidden, message: (c.querySelector('.message') || {}).textContent || ''}))"""


def visible(cards):
    return [card for card in cards if not card["hidden"]]


def key_of(row):
    return (row["wav"], row["item"])


class ReportInBrowser(unittest.TestCase):
    """Each test opens one page in a fresh browser."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="report-browser-")
        self.browser = Browser(os.path.join(self.work, "profile"))

    def tearDown(self):
        self.browser.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def open(self, page):
        url = "file://" + page
        self.browser.call("Page.navigate", session=True, url=url)
        self.browser.wait_for("document.readyState === 'complete' && "
                              "document.body && document.body.dataset.ready === '1'")
        self.page_url = url

    def assert_quiet(self):
        """Nothing went to the network, nothing went wrong in the console."""
        problems, requests, page_loaded = [], [], False
        for event in self.browser.drain_events():
            method, params = event.get("method"), event.get("params", {})
            if method == "Network.requestWillBeSent":
                if params["request"]["url"] == self.page_url:
                    page_loaded = True
                else:
                    requests.append(params["request"]["url"])
            elif method == "Runtime.exceptionThrown":
                problems.append(json.dumps(params["exceptionDetails"])[:300])
            elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
                problems.append(json.dumps(params["args"])[:300])
            elif method == "Log.entryAdded" and params["entry"]["level"] in ("error", "warning"):
                problems.append(params["entry"]["text"])
        # The watch saw the page's own request, so it would have seen others.
        self.assertTrue(page_loaded, "the page's own request was not seen")
        self.assertEqual(requests, [], "requests made by the page")
        self.assertEqual(problems, [], "errors in the console")

    def assert_cards_are_rows(self, cards, rows):
        self.assertEqual(len(cards), len(rows))
        for card, row in zip(cards, rows):
            self.assertEqual((card["wav"], card["item"], card["onset"], card["label"]),
                             (row["wav"], row["item"], row["onset"], row["label"]))
            self.assertEqual(card["status"], row["status"])
            self.assertEqual(card["error"], row["status"] == "error")

    def set_control(self, control, value):
        prop = "checked" if control == "errors" else "value"
        self.browser.evaluate(f"(() => {{ const c = document.getElementById('{control}'); "
                              f"c.{prop} = {json.dumps(value)}; "
                              "c.dispatchEvent(new Event('change')); })()")

    def check_order_and_filters(self, rows):
        self.set_control("order", "distance")
        cards = visible(self.browser.evaluate(CARDS))
        distances = {key_of(row): abs(float(row["onset"]) - float(row["start"]))
                     for row in rows if row["status"] == "ok" and row["start"]}
        largest = max(distances.values())
        self.assertAlmostEqual(distances[key_of(cards[0])], largest, places=9)
        shown = [distances[key_of(card)] for card in cards if key_of(card) in distances]
        self.assertEqual(shown, sorted(shown, reverse=True))
        self.assertEqual(len(cards), len(rows))

        self.set_control("errors", True)
        cards = visible(self.browser.evaluate(CARDS))
        errors = [key_of(row) for row in rows if row["status"] == "error"]
        self.assertCountEqual([key_of(card) for card in cards], errors)
        self.assertTrue(all(card["error"] for card in cards))
        self.set_control("errors", False)
        self.set_control("order", "recording")
        self.assertEqual(len(visible(self.browser.evaluate(CARDS))), len(rows))

    def test_example_corpus(self):
        page, rows = run_report(self.work, ["examples/corpus"])
        self.open(page)
        cards = self.browser.evaluate(CARDS)
        self.assert_cards_are_rows(cards, rows)
        self.assertGreater(len(rows), 10)
        self.assertEqual(self.browser.evaluate("document.getElementById('counts').textContent"),
                         f"{len(rows)} vowels, 0 errors")
        self.check_order_and_filters(rows)

        # The pictures are drawn: the first card's spectrogram is not blank.
        self.browser.wait_for("document.querySelector('.card').dataset.drawn === '1'")
        dark = self.browser.evaluate(
            "(() => { const c = document.querySelector('.card canvas'); "
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; "
            "let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] < 128) n++; "
            "return n; })()")
        self.assertGreater(dark, 300 * 150 // 20)

        # The page decodes what the program stored as this test does.
        data = self.browser.evaluate(
            "(() => { const c = document.querySelector('.card'); return [c.dataset.spec, "
            "c.dataset.audio, Array.from(reportDecoding.greysOf(c)), "
            "Array.from(reportDecoding.soundOf(c)), Number(document.body.dataset.columns) * "
            "Number(document.body.dataset.rows)]; })()")
        spec, audio, page_greys, page_sound, count = data
        self.assertEqual(page_greys, greys_of(base64.b64decode(spec), count))
        self.assertGreater(max(page_greys), 12)
        expected = sound_of(base64.b64decode(audio))
        self.assertEqual(len(page_sound), 4800)
        self.assertEqual(len(page_sound), len(expected))
        for got, want in zip(page_sound, expected):
            self.assertAlmostEqual(got, want, places=6)
        self.assertGreater(max(map(abs, page_sound)), 0.05)

        # A click plays and shows the card large; the keys move and close.
        self.browser.click(".card:nth-child(3) canvas")
        self.assertEqual(self.browser.evaluate("document.body.dataset.played"), "2")
        self.assertFalse(self.browser.evaluate("document.getElementById('large').hidden"))
        self.browser.key("ArrowRight", 39)
        self.assertEqual(self.browser.evaluate("document.body.dataset.shown"), "3")
        self.assertEqual(self.browser.evaluate("document.body.dataset.played"), "3")
        self.browser.key("Escape", 27)
        self.assertTrue(self.browser.evaluate("document.getElementById('large').hidden"))
        # The sound of a card was started: the page's audio runs.
        self.assertEqual(self.browser.evaluate("document.body.dataset.audio"), "running")
        self.assertEqual(self.browser.evaluate("document.activeElement.dataset.index"), "3")
        self.browser.key("ArrowLeft", 37)
        self.assertEqual(self.browser.evaluate("document.activeElement.dataset.index"), "2")
        self.browser.key("Enter", 13)
        self.assertEqual(self.browser.evaluate("document.body.dataset.shown"), "2")
        self.browser.key("Escape", 27)
        self.browser.evaluate("window.scrollTo(0, 0); document.activeElement.blur()")

        shot = base64.b64decode(self.browser.call("Page.captureScreenshot", session=True,
                                                  format="png")["data"])
        width, height, channels, pixels = png_pixels(shot)
        colours = set()
        non_white = 0
        for line in pixels[::4]:
            for x in range(0, width * channels, 4 * channels):
                pixel = line[x:x + 3]
                colours.add(pixel)
                non_white += pixel != b"\xff\xff\xff"
        self.assertGreater(len(colours), 50, "the screenshot is nearly one colour")
        self.assertGreater(non_white, (width // 4) * (height // 4) // 10)
        if SCREENSHOT:
            with open(SCREENSHOT, "wb") as file:
                file.write(shot)
        self.assert_quiet()

    def marks_shown(self):
        return self.browser.evaluate(
            "Object.fromEntries(Array.from(document.querySelectorAll('#cards .card'))"
            ".filter(c => c.dataset.mark).map(c => [c.dataset.index, c.dataset.mark]))")

    def test_marks_kept_and_exported(self):
        page, rows = run_report(self.work, ["examples/corpus"])
        self.open(page)
        self.assertEqual(self.marks_shown(), {})
        self.assertEqual(self.browser.evaluate("document.getElementById('marked').textContent"),
                         "none marked")
        # A key marks the focused card; x takes a mark away.
        self.browser.evaluate("document.querySelectorAll('.card')[2].focus()")
        self.browser.key("w", 87)
        self.browser.evaluate("document.querySelectorAll('.card')[5].focus()")
        self.browser.key("r", 82)
        self.browser.key("x", 88)
        # A click on the large view's button marks the card shown, and a key too.
        self.browser.click(".card:nth-child(5) canvas")
        self.browser.click("#large button[data-mark='right']")
        self.assertFalse(self.browser.evaluate("document.getElementById('large').hidden"))
        self.assertEqual(self.marks_shown(), {"2": "wrong", "4": "right"})
        self.assertEqual(self.browser.evaluate(
            "document.querySelector(\"#large button[aria-pressed='true']\").dataset.mark"), "right")
        self.browser.key("u", 85)
        self.browser.key("Escape", 27)
        self.browser.click(".card:nth-child(8) canvas")
        self.browser.click("#large button[data-mark='wrong']")
        self.browser.key("Escape", 27)
        expected = {"2": "wrong", "4": "unsure", "7": "wrong"}
        self.assertEqual(self.marks_shown(), expected)
        self.assertEqual(self.browser.evaluate("document.getElementById('marked').textContent"),
                         "3 marked: 0 right, 2 wrong, 1 unsure")

        # Kept in the browser: the page opened again shows them.
        self.open(page)
        self.assertEqual(self.marks_shown(), expected)

        # One button exports them, in the table's order, with the table's text.
        downloads = os.path.join(self.work, "downloads")
        os.makedirs(downloads)
        self.browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        self.browser.click("#export")
        exported = os.path.join(downloads, "marks.csv")
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(exported) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(exported, newline="", encoding="utf-8") as file:
            marked = list(csv.reader(file))
        self.assertEqual(marked[0], ["wav", "item", "onset", "mark"])
        self.assertEqual(marked[1:], [[rows[int(i)]["wav"], rows[int(i)]["item"],
                                       rows[int(i)]["onset"], mark]
                                      for i, mark in sorted(expected.items(), key=lambda e:
                                                            int(e[0]))])
        self.assert_quiet()

        # Another run's page (other points, so other rows) starts unmarked.
        other, _ = run_report(os.path.join(self.work, "downloads"), ["--at", "0.4",
                                                                     "examples/corpus"])
        self.open(other)
        self.assertEqual(self.marks_shown(), {})

    def test_ten_thousand_vowels(self):
        """A page of 10,000 vowels opens whole and works, its cards drawn only
        near the screen. How long it takes is bench/report-scale.py's to say."""
        # The example corpus's vowels, each many times, a little apart.
        _, vowels = run_report(self.work, ["examples/corpus"])
        points = os.path.join(self.work, "points.csv")
        count = 10000
        with open(points, "w", encoding="utf-8") as file:
            file.write("wav,point\n")
            for i in range(count):
                vowel = vowels[i % len(vowels)]
                at = float(vowel["point"]) + (i // len(vowels) % 21 - 10) / 1000
                file.write(f"{os.path.join(SOURCE, vowel['wav'])},{at:.4f}\n")
        page, rows = run_report(self.work, ["-j", "2", "--points", points])
        self.assertEqual(len(rows), count)
        self.assertTrue(all(row["status"] == "ok" for row in rows))
        self.assertLess(os.path.getsize(page) / count, 10000, "bytes per vowel")

        began = time.monotonic()
        self.open(page)
        self.browser.wait_for("document.querySelector('.card').dataset.drawn === '1'")
        print(f"\n10,000 vowels usable after {time.monotonic() - began:.2f} s", file=sys.stderr)
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('#cards .card').length"),
                         count)
        self.assertEqual(self.browser.evaluate("document.getElementById('counts').textContent"),
                         f"{count} vowels, 0 errors")
        drawn = "document.querySelectorAll('.card[data-drawn]').length"
        self.assertLess(self.browser.evaluate(drawn), 200)
        # Far down the page, the cards are drawn when they come near.
        self.browser.evaluate("document.querySelectorAll('.card')[6000].scrollIntoView()")
        self.browser.wait_for("document.querySelectorAll('.card')[6000].dataset.drawn === '1'")
        self.assertLess(self.browser.evaluate(drawn), 400)
        self.browser.click(".card:nth-child(6001) canvas")
        self.assertEqual(self.browser.evaluate("document.body.dataset.played"), "6000")
        self.browser.key("ArrowRight", 39)
        self.assertEqual(self.browser.evaluate("document.body.dataset.shown"), "6001")
        self.browser.key("Escape", 27)
        # Points have no interval: every order and filter keeps them all.
        self.set_control("order", "distance")
        self.set_control("errors", True)
        self.assertEqual(visible(self.browser.evaluate(CARDS)), [])
        self.set_control("errors", False)
        self.assertEqual(len(visible(self.browser.evaluate(CARDS))), count)
        self.assert_quiet()

    def test_error_rows_and_odd_names(self):
        corpus = os.path.join(self.work, "corpus")
        odd_corpus(corpus)
        page, rows = run_report(self.work, ["--vowels", ".+", corpus])
        self.assertEqual(sum(row["status"] == "error" for row in rows), 3)
        whole_file = [row for row in rows if not row["item"] and not row["point"]]
        self.assertEqual(len(whole_file), 1)
        self.open(page)
        # The header counts vowels: a whole file's error row is none.
        vowels = [row for row in rows if row not in whole_file]
        failed = sum(row["status"] == "error" for row in vowels)
        self.assertEqual(self.browser.evaluate("document.getElementById('counts').textContent"),
                         f"{len(vowels)} vowels, {failed} errors; 1 recording with none measured")
        cards = self.browser.evaluate(CARDS)
        self.assert_cards_are_rows(cards, rows)
        for label in ODD_LABELS:
            self.assertIn(label, [card["label"] for card in cards])
        # As text, never as markup: no element came from a label or a name.
        self.assertEqual(self.browser.evaluate(
            "document.querySelectorAll('#cards script, #cards b').length"), 0)
        self.assertEqual(self.browser.evaluate("document.title"), "Vowel onsets")
        for card in cards:
            if card["error"]:
                self.assertTrue(card["message"])
                self.assertFalse(self.browser.evaluate(
                    "Array.from(document.querySelectorAll('.card')).some(c => c.dataset.item === "
                    f"{json.dumps(card['item'])} && c.dataset.wav === {json.dumps(card['wav'])} "
                    "&& c.querySelector('canvas'))"))
        self.check_order_and_filters(rows)
        self.assert_quiet()


def main():
    global PROGRAM, SOURCE, SCREENSHOT
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    PROGRAM, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    SCREENSHOT = os.path.abspath(sys.argv[3]) if len(sys.argv) == 4 else None
    if not CHROMIUM:
        print("chromium not found (scripts/install-test-deps.sh installs it)")
        sys.exit(1 if os.environ.get("CI") else 77)
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
