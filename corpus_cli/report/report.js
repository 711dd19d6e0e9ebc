// The report page's script: draws each card from the levels and sound stored
// in it, sorts and filters the cards, plays a card's sound and shows it
// large. Plain script, no library; everything it reads is in the page.
"use strict";
(function () {
  const body = document.body;
  const columns = Number(body.dataset.columns);
  const rows = Number(body.dataset.rows);
  const spanSec = Number(body.dataset.span);
  const audioRate = Number(body.dataset.rate);
  const topHz = Number(body.dataset.topHz);
  const box = document.getElementById("cards");
  const cards = Array.from(box.querySelectorAll(".card"));
  const large = document.getElementById("large");
  const largeCanvas = large.querySelector("canvas");
  const largeCaption = large.querySelector(".caption");
  // The marks: dark, light and middle lightness, and each its own dash.
  const marks = [
    { key: "start", colour: "#0b2e6f", halo: "#fff", dash: [], width: 2 },
    { key: "point", colour: "#e8b800", halo: "#000", dash: [2, 3], width: 2 },
    { key: "found", colour: "#8a8a8a", halo: "#fff", dash: [4, 4], width: 1.5 },
    { key: "onset", colour: "#d4002a", halo: "#fff", dash: [6, 3], width: 2 },
  ];

  cards.forEach(function (card, i) {
    card.dataset.index = String(i);
  });

  function bytesOf(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // The stored greys (0 blank to 15 loudest), column by column: 4-bit codes,
  // a 0 followed by the length of a run of blank less one.
  function greysOf(card) {
    const packed = bytesOf(card.dataset.spec);
    const greys = new Uint8Array(columns * rows);
    let at = 0;
    let filled = 0;
    function next() {
      const byte = packed[at >> 1];
      const code = at % 2 === 0 ? byte >> 4 : byte & 15;
      at++;
      return code;
    }
    while (filled < greys.length && at < packed.length * 2) {
      const code = next();
      if (code !== 0) greys[filled++] = code;
      else filled += next() + 1;
    }
    return greys;
  }

  // IMA ADPCM, as the program writes it: the steps and how a code moves along them.
  const adpcmSteps = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
    73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408,
    449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767,
  ];
  const adpcmMoves = [-1, -1, -1, -1, 2, 4, 6, 8];

  // The stored sound as samples from -1 to 1, decoded once.
  function soundOf(card) {
    if (!card.sound) {
      const codes = bytesOf(card.dataset.audio);
      const sound = new Float32Array(codes.length * 2);
      let predicted = 0;
      let index = 0;
      for (let n = 0; n < sound.length; n++) {
        const code = n % 2 === 0 ? codes[n >> 1] >> 4 : codes[n >> 1] & 15;
        const step = adpcmSteps[index];
        let difference = step >> 3;
        if (code & 4) difference += step;
        if (code & 2) difference += step >> 1;
        if (code & 1) difference += step >> 2;
        predicted += code & 8 ? -difference : difference;
        predicted = Math.min(32767, Math.max(-32768, predicted));
        index = Math.min(88, Math.max(0, index + adpcmMoves[code & 7]));
        sound[n] = predicted / 32768;
      }
      card.sound = sound;
    }
    return card.sound;
  }
  // For the tests, which check the decoding against the program's.
  window.reportDecoding = { greysOf: greysOf, soundOf: soundOf };

  // The found onset minus the interval's start, in seconds; NaN without one.
  function distance(card) {
    return Number.parseFloat(card.dataset.onset) - Number.parseFloat(card.dataset.start);
  }

  function draw(card, canvas, withScale) {
    const context = canvas.getContext("2d");
    const width = canvas.width;
    const height = canvas.height;
    const spectrumHeight = Math.round(height * 0.7);
    const greys = greysOf(card);
    const image = new ImageData(columns, rows);
    for (let column = 0; column < columns; column++) {
      for (let row = 0; row < rows; row++) {
        const grey = 255 - greys[column * rows + row] * 17;
        const at = ((rows - 1 - row) * columns + column) * 4;
        image.data[at] = grey;
        image.data[at + 1] = grey;
        image.data[at + 2] = grey;
        image.data[at + 3] = 255;
      }
    }
    const small = document.createElement("canvas");
    small.width = columns;
    small.height = rows;
    small.getContext("2d").putImageData(image, 0, 0);
    context.fillStyle = "#fff";
    context.fillRect(0, 0, width, height);
    context.imageSmoothingEnabled = true;
    context.drawImage(small, 0, 0, width, spectrumHeight);

    const sound = soundOf(card);
    let peak = 1e-9;
    for (const value of sound) peak = Math.max(peak, Math.abs(value));
    const middle = (spectrumHeight + height) / 2;
    const half = (height - spectrumHeight) / 2 - 1;
    context.strokeStyle = "#333";
    context.lineWidth = 1;
    context.beginPath();
    for (let x = 0; x < width; x++) {
      const from = Math.floor((x * sound.length) / width);
      const to = Math.max(from + 1, Math.floor(((x + 1) * sound.length) / width));
      let low = 0;
      let high = 0;
      for (let i = from; i < to; i++) {
        low = Math.min(low, sound[i]);
        high = Math.max(high, sound[i]);
      }
      context.moveTo(x + 0.5, middle - (high / peak) * half);
      context.lineTo(x + 0.5, middle - (low / peak) * half + 1);
    }
    context.stroke();

    const first = Number.parseFloat(card.dataset.first);
    for (const mark of marks) {
      const time = Number.parseFloat(card.dataset[mark.key]);
      if (!Number.isFinite(time)) continue;
      const x = ((time - first) / spanSec) * width;
      if (x < 0 || x > width) continue;
      for (const [colour, lineWidth] of [
        [mark.halo, mark.width + 2],
        [mark.colour, mark.width],
      ]) {
        context.strokeStyle = colour;
        context.lineWidth = lineWidth;
        context.setLineDash(mark.dash);
        context.beginPath();
        context.moveTo(x, 0);
        context.lineTo(x, height);
        context.stroke();
      }
    }
    context.setLineDash([]);
    if (withScale) {
      context.fillStyle = "#000";
      context.font = "13px sans-serif";
      context.fillText((topHz / 1000).toFixed(0) + " kHz", 4, 14);
      context.fillText("0 Hz", 4, spectrumHeight - 4);
      const onset = Number.parseFloat(card.dataset.onset);
      for (let ms = -150; ms <= 150; ms += 50) {
        const x = ((onset + ms / 1000 - first) / spanSec) * width;
        context.fillText((ms > 0 ? "+" : "") + ms + " ms", Math.min(x + 2, width - 50), height - 4);
      }
    }
    card.dataset.drawn = "1";
  }

  // A card's canvas, made when it is first drawn: ten thousand cards open
  // without ten thousand canvases.
  function canvasOf(card) {
    const holder = card.querySelector(".picture");
    let canvas = holder.querySelector("canvas");
    if (!canvas) {
      canvas = document.createElement("canvas");
      canvas.width = 300;
      canvas.height = 150;
      holder.appendChild(canvas);
    }
    return canvas;
  }

  // Draw cards as they come near the screen, and only those.
  const pictured = cards.filter(function (card) {
    return card.dataset.spec !== undefined;
  });
  if ("IntersectionObserver" in window) {
    const observer = new IntersectionObserver(
      function (entries) {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          observer.unobserve(entry.target);
          draw(entry.target, canvasOf(entry.target), false);
        }
      },
      { rootMargin: "300px 0px" }
    );
    pictured.forEach(function (card) {
      observer.observe(card);
    });
  } else {
    pictured.forEach(function (card) {
      draw(card, canvasOf(card), false);
    });
  }

  // The summary: how many vowels and errors, and the distances' histogram.
  // A row with neither an item nor a point is a whole recording's error
  // (no tier, no TextGrid), not a vowel.
  function isVowel(card) {
    return card.dataset.item !== "" || card.dataset.point !== "";
  }
  const vowels = cards.filter(isVowel);
  const errors = vowels.filter(function (card) {
    return card.dataset.status === "error";
  }).length;
  const wholeFiles = cards.length - vowels.length;
  const leftOut = Number(document.getElementById("left-out").dataset.count);
  document.getElementById("counts").textContent =
    vowels.length + (vowels.length === 1 ? " vowel, " : " vowels, ") +
    errors + (errors === 1 ? " error" : " errors") +
    (wholeFiles === 0
      ? ""
      : "; " + wholeFiles + (wholeFiles === 1 ? " recording" : " recordings") +
        " with none measured") +
    (leftOut > 0 ? "; the " + leftOut + " less doubtful left out (--report-limit)" : "");
  (function histogram() {
    const values = cards.map(distance).filter(Number.isFinite).map(function (d) {
      return d * 1000;
    });
    const canvas = document.getElementById("histogram");
    const context = canvas.getContext("2d");
    context.font = "11px sans-serif";
    if (values.length === 0) {
      context.fillText("no onset with an interval's start", 4, 40);
      return;
    }
    const low = Math.floor(Math.min.apply(null, values) / 10) * 10;
    const high = Math.max(low + 10, Math.ceil(Math.max.apply(null, values) / 10) * 10);
    const step = Math.max(5, Math.ceil((high - low) / 40 / 5) * 5);
    const counts = new Array(Math.ceil((high - low) / step) + 1).fill(0);
    for (const value of values) counts[Math.floor((value - low) / step)]++;
    const most = Math.max.apply(null, counts);
    const barWidth = canvas.width / counts.length;
    const plotHeight = canvas.height - 28;
    context.fillStyle = "#0b2e6f";
    counts.forEach(function (count, i) {
      const h = (count / most) * plotHeight;
      context.fillRect(i * barWidth + 1, 12 + plotHeight - h, barWidth - 2, h);
    });
    context.fillStyle = "#000";
    context.fillText(low + " ms", 0, canvas.height - 4);
    const right = high + " ms";
    context.fillText(right, canvas.width - context.measureText(right).width, canvas.height - 4);
    context.fillText("found onset minus the interval's start (most: " + most + ")", 60, 10);
  })();

  // Order and filters.
  const order = document.getElementById("order");
  const labelFilter = document.getElementById("label");
  const tierFilter = document.getElementById("tier");
  const errorFilter = document.getElementById("errors");
  function fill(select, key) {
    const values = Array.from(new Set(cards.map(function (card) {
      return card.dataset[key];
    }))).sort();
    for (const value of values) {
      const option = document.createElement("option");
      option.value = value;
      option.textContent = value === "" ? "(none)" : value;
      select.appendChild(option);
    }
  }
  fill(labelFilter, "label");
  fill(tierFilter, "tier");

  function sortKey(card) {
    const d = Math.abs(distance(card));
    return Number.isFinite(d) ? d : -1;
  }
  function arrange() {
    const sorted = cards.slice();
    if (order.value === "distance") {
      sorted.sort(function (a, b) {
        return sortKey(b) - sortKey(a) || a.dataset.index - b.dataset.index;
      });
    }
    for (const card of sorted) {
      card.hidden =
        (labelFilter.selectedIndex > 0 && card.dataset.label !== labelFilter.value) ||
        (tierFilter.selectedIndex > 0 && card.dataset.tier !== tierFilter.value) ||
        (errorFilter.checked && card.dataset.status !== "error");
      box.appendChild(card);
    }
  }
  for (const control of [order, labelFilter, tierFilter, errorFilter]) {
    control.addEventListener("change", arrange);
  }

  // Marks: right, wrong or unsure, kept in this browser under the run's key,
  // a hash of every card's row and onset, so another run's page (other
  // onsets, other points) starts without them.
  function cardKey(card) {
    const data = card.dataset;
    return [data.wav, data.tier, data.item, data.point].join("\t");
  }
  function hashOf(text) {
    let h1 = 0xdeadbeef;
    let h2 = 0x41c6ce57;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      h1 = Math.imul(h1 ^ c, 2654435761);
      h2 = Math.imul(h2 ^ c, 1597334677);
    }
    h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
    h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
    return (h2 >>> 0).toString(16) + (h1 >>> 0).toString(16);
  }
  const runKey =
    "vowelstart-marks:" +
    hashOf(
      cards
        .map(function (card) {
          return cardKey(card) + "\t" + card.dataset.onset;
        })
        .join("\n")
    );
  body.dataset.run = runKey;
  let judged = {};
  try {
    judged = JSON.parse(window.localStorage.getItem(runKey) || "{}") || {};
  } catch (e) {
    judged = {}; // no storage here: marks last for this visit
  }
  const markNames = ["right", "wrong", "unsure"];
  const markedCount = document.getElementById("marked");
  function countMarks() {
    const counts = { right: 0, wrong: 0, unsure: 0 };
    for (const card of cards) if (card.dataset.mark) counts[card.dataset.mark]++;
    const total = counts.right + counts.wrong + counts.unsure;
    markedCount.textContent =
      total === 0
        ? "none marked"
        : total + " marked: " + markNames.map(function (name) {
            return counts[name] + " " + name;
          }).join(", ");
  }
  function showMark(card) {
    const mark = judged[cardKey(card)];
    if (markNames.includes(mark)) card.dataset.mark = mark;
    else delete card.dataset.mark;
  }
  const largeButtons = Array.from(large.querySelectorAll(".marks button"));
  function showLargeMark(card) {
    for (const button of largeButtons) {
      button.setAttribute("aria-pressed", String((card.dataset.mark || "") === button.dataset.mark));
    }
  }
  function setMark(card, mark) {
    if (mark) judged[cardKey(card)] = mark;
    else delete judged[cardKey(card)];
    showMark(card);
    if (card === shown) showLargeMark(card);
    try {
      window.localStorage.setItem(runKey, JSON.stringify(judged));
    } catch (e) {
      // no storage here: the marks last for this visit, and export still works
    }
    countMarks();
  }
  cards.forEach(showMark);
  countMarks();

  function csvField(text) {
    return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
  }
  // The marked cards as CSV, in the table's order, with the table's names.
  function marksCsv() {
    let csv = "wav,item,onset,mark\r\n";
    for (const card of cards) {
      if (!card.dataset.mark) continue;
      csv += [card.dataset.wav, card.dataset.item, card.dataset.onset, card.dataset.mark]
        .map(csvField)
        .join(",") + "\r\n";
    }
    return csv;
  }
  document.getElementById("export").addEventListener("click", function () {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([marksCsv()], { type: "text/csv" }));
    link.download = "marks.csv";
    document.body.appendChild(link);
    link.click();
    link.remove();
  });
  large.querySelector(".marks").addEventListener("click", function (event) {
    event.stopPropagation();
    const button = event.target.closest("button");
    if (!button || !shown) return;
    setMark(shown, button.dataset.mark);
    shown.focus();
  });

  // Listening, the large view, and the keys.
  let audio = null;
  let playing = null;
  function play(card) {
    if (card.dataset.audio === undefined) return;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    if (!audio) audio = new AudioContextClass();
    if (audio.state === "suspended") audio.resume();
    if (playing) playing.stop();
    const sound = soundOf(card);
    const buffer = audio.createBuffer(1, sound.length, audioRate);
    buffer.copyToChannel(sound, 0);
    playing = audio.createBufferSource();
    playing.buffer = buffer;
    playing.connect(audio.destination);
    playing.start();
    body.dataset.played = card.dataset.index;
    body.dataset.audio = audio.state;
  }
  let shown = null;
  function show(card) {
    shown = card;
    largeCaption.textContent = card.querySelector(".caption").textContent;
    const message = card.querySelector(".message");
    if (message) largeCaption.textContent += " — " + message.textContent;
    showLargeMark(card);
    largeCanvas.hidden = card.dataset.spec === undefined;
    if (!largeCanvas.hidden) draw(card, largeCanvas, true);
    large.hidden = false;
    body.dataset.shown = card.dataset.index;
  }
  function close() {
    large.hidden = true;
    if (shown) shown.focus();
    shown = null;
    delete body.dataset.shown;
  }
  function open(card) {
    card.focus();
    show(card);
    play(card);
  }
  box.addEventListener("click", function (event) {
    const card = event.target.closest(".card");
    if (card) open(card);
  });
  large.addEventListener("click", close);
  function visible() {
    return Array.from(box.children).filter(function (card) {
      return !card.hidden;
    });
  }
  document.addEventListener("keydown", function (event) {
    const tag = event.target.tagName;
    if (tag === "SELECT" || tag === "INPUT") return;
    // A button's own keys press it.
    if (tag === "BUTTON" && (event.key === "Enter" || event.key === " ")) return;
    const current = shown || document.activeElement.closest(".card");
    const list = visible();
    const at = current ? list.indexOf(current) : -1;
    const markKeys = { r: "right", w: "wrong", u: "unsure", x: "" };
    if (current && Object.hasOwn(markKeys, event.key) && !event.ctrlKey && !event.metaKey &&
        !event.altKey) {
      event.preventDefault();
      setMark(current, markKeys[event.key]);
      return;
    }
    let next = null;
    if (event.key === "ArrowRight" || event.key === "ArrowDown" || event.key === "j") {
      next = list[Math.min(at + 1, list.length - 1)];
    } else if (event.key === "ArrowLeft" || event.key === "ArrowUp" || event.key === "k") {
      next = list[Math.max(at - 1, 0)];
    } else if ((event.key === "Enter" || event.key === " ") && current) {
      event.preventDefault();
      open(current);
      return;
    } else if (event.key === "Escape" && shown) {
      close();
      return;
    } else {
      return;
    }
    event.preventDefault();
    if (!next) return;
    next.focus();
    if (shown) open(next);
  });
  // Shown once the script has run: laid out once, not once per piece of
  // the page as it arrived.
  box.hidden = false;
  body.dataset.ready = "1";
})();
