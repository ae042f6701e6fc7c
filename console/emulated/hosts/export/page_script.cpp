// The page's script: it plays the recorded frames on a canvas in the 8x16
// glyphs, at the largest whole multiple of 640x400 device pixels the window
// holds (each glyph pixel a square of whole device pixels, so the browser
// never resamples it), and below 1x shrinks it so that each device pixel
// takes the brightest lit glyph pixel it covers: a one-pixel stroke keeps
// its colour instead of being averaged into the black. It stops at the
// panel until a key, a click or a tap (one typed ahead counts the moment
// the panel is complete, as the PC's keyboard buffer does); no key that goes
// on also follows a link. The scenes' words go to a polite live region as
// each scene stands. Under prefers-reduced-motion each fade is a cut: the
// scene holds until its darkening ends, timings otherwise the same.
#include "console/emulated/hosts/export/page_parts.h"

namespace exporter {

// Decodes kShow into frames that hold only changes, so tick applies every due frame in order, even
// when late, and paints just the last one. Show time is now() minus origin in microseconds. At the
// panel it is clamped to kKeyWaitUs and no further tick is requested; goOn restarts it by setting
// origin so that time resumes at kKeyUs. In drawn, 16 marks a lit pixel: present shifts it to
// 1048576, above the greatest light value (255 * 1000 = 255000), so even a dark lit pixel beats
// any background. layout must precede start, since present needs its sizes and spans.
const char kPageScript[] = R"js(
  function bytes(base64) {
    var text = atob(base64), out = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
    return out;
  }
  var stream = bytes(kShow), glyphs = bytes(kGlyphs), at = 0;
  function u16() { at += 2; return stream[at - 2] | stream[at - 1] << 8; }
  function u32() { at += 4; return (stream[at - 4] | stream[at - 3] << 8 | stream[at - 2] << 16) + stream[at - 1] * 16777216; }
  var frames = [];
  for (var count = u32(), f = 0; f < count; f++) {
    var frame = {at: u32(), colours: stream[at], coloursAt: at + 1};
    at += 1 + frame.colours * 4;
    frame.runs = u16();
    frame.runsAt = at;
    for (var r = 0; r < frame.runs; r++) {
      at += 2;  // the first cell
      var length = u16();
      at += length * 2;
    }
    frames.push(frame);
  }
  // A fade's steps: frames that change colours and no cell, between
  // others like them. Under reduced motion they are not drawn, so the
  // screen goes from the scene to the fade's last step at once.
  function fading(i) { return i < frames.length && frames[i].runs === 0 && frames[i].colours > 0; }
  frames.forEach(function (frame, i) { frame.step = fading(i) && fading(i + 1); });

  var show = document.getElementById("show"), canvas = document.getElementById("screen");
  var hint = document.getElementById("hint"), again = document.getElementById("again");
  var said = document.getElementById("said");
  var context = canvas.getContext("2d");
  var source = document.createElement("canvas");
  source.width = 640;
  source.height = 400;
  var sourceContext = source.getContext("2d"), image = sourceContext.createImageData(640, 400);
  var pixels = new Uint32Array(image.data.buffer);
  var drawn = new Uint8Array(640 * 400);  // each pixel's colour, +16 where a glyph lights it
  var cells = new Uint8Array(4000), palette = new Uint8Array(48);
  var rgba = new Uint32Array(16), light = new Uint32Array(16);
  var reduce = window.matchMedia("(prefers-reduced-motion: reduce)");

  function apply(frame) {
    var p = frame.coloursAt;
    for (var c = 0; c < frame.colours; c++, p += 4) palette.set(stream.subarray(p + 1, p + 4), stream[p] * 3);
    p = frame.runsAt;
    for (var r = 0; r < frame.runs; r++) {
      var first = stream[p] | stream[p + 1] << 8, length = stream[p + 2] | stream[p + 3] << 8;
      cells.set(stream.subarray(p + 4, p + 4 + length * 2), first * 2);
      p += 4 + length * 2;
    }
  }
  function paint() {
    for (var c = 0; c < 16; c++) {
      var red = palette[c * 3], green = palette[c * 3 + 1], blue = palette[c * 3 + 2];
      rgba[c] = (255 << 24 | blue << 16 | green << 8 | red) >>> 0;  // ImageData's bytes, little-endian
      light[c] = red * 299 + green * 587 + blue * 114;
    }
    for (var row = 0; row < 25; row++) {
      for (var column = 0; column < 80; column++) {
        var cell = (row * 80 + column) * 2, glyph = cells[cell] * 16, attribute = cells[cell + 1];
        var foreground = attribute & 15, background = attribute >> 4 & 7;
        for (var y = 0; y < 16; y++) {
          var bits = glyphs[glyph + y], o = (row * 16 + y) * 640 + column * 8;
          for (var x = 0; x < 8; x++) {
            var lit = bits >> 7 - x & 1;
            drawn[o + x] = lit ? foreground | 16 : background;
            pixels[o + x] = rgba[lit ? foreground : background];
          }
        }
      }
    }
    sourceContext.putImageData(image, 0, 0);
    present();
  }

  // The canvas's size and place in device pixels: a whole multiple where
  // one fits, centred on whole device pixels; else as large as fits.
  var multiple = 1, small = null, fromX = null, fromY = null;
  function span(n, from) {
    var starts = new Uint16Array(n + 1);
    for (var i = 0; i <= n; i++) starts[i] = Math.min(from, Math.floor(i * from / n));
    for (i = 1; i <= n; i++) if (starts[i] <= starts[i - 1]) starts[i] = starts[i - 1] + 1;
    return starts;
  }
  function layout() {
    var ratio = window.devicePixelRatio || 1, box = show.getBoundingClientRect();
    var width = Math.floor(box.width * ratio + 0.01), height = Math.floor(box.height * ratio + 0.01);
    multiple = Math.min(Math.floor(width / 640), Math.floor(height / 400));
    var w = 640 * multiple, h = 400 * multiple;
    if (multiple < 1) {
      w = Math.max(1, Math.min(width, Math.floor(height * 1.6)));
      h = Math.max(1, Math.floor(w * 0.625));
      small = context.createImageData(w, h);
      fromX = span(w, 640);
      fromY = span(h, 400);
    }
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = w / ratio + "px";
    canvas.style.height = h / ratio + "px";
    canvas.style.left = Math.floor((width - w) / 2) / ratio + "px";
    canvas.style.top = Math.floor((height - h) / 2) / ratio + "px";
    present();
  }
  function present() {
    if (multiple >= 1) {
      context.imageSmoothingEnabled = false;
      context.drawImage(source, 0, 0, canvas.width, canvas.height);
      return;
    }
    var out = new Uint32Array(small.data.buffer), w = small.width, h = small.height;
    for (var Y = 0; Y < h; Y++) {
      for (var X = 0; X < w; X++) {
        var best = -1, colour = 0;
        for (var y = fromY[Y]; y < fromY[Y + 1] && y < 400; y++) {
          for (var x = fromX[X]; x < fromX[X + 1] && x < 640; x++) {
            var v = drawn[y * 640 + x], key = (v & 16) << 16 | light[v & 15];
            if (key > best) { best = key; colour = v & 15; }
          }
        }
        out[Y * w + X] = rgba[colour];
      }
    }
    context.putImageData(small, 0, 0);
  }

  var origin = 0, next = 0, scene = 0;
  var waiting = false, typedAhead = false, past = false, ended = false;
  var paints = [];  // when each frame drawn came, for the page's checks: [show time, page time] in ms
  function now() { return performance.now() * 1000; }
  function announce(text, added) {
    if (!added) said.textContent = "";
    text.split("\n").forEach(function (words) {
      var line = document.createElement("p");
      line.textContent = words;
      said.appendChild(line);
    });
  }
  function tick() {
    var t = now() - origin;
    if (!past && t >= kKeyWaitUs) {
      if (typedAhead) {
        goOn(false);
        t = now() - origin;
      } else {
        t = kKeyWaitUs;
      }
    }
    var last = -1;
    while (next < frames.length && frames[next].at <= t) apply(frames[last = next++]);
    if (last >= 0 && !(reduce.matches && frames[last].step)) {
      paint();
      if (paints.length < 1000) paints.push([frames[last].at / 1000, performance.now()]);
    }
    while (scene < kScenes.length && kScenes[scene][0] <= t) announce(kScenes[scene++][1], false);
    if (!past && t >= kKeyWaitUs && !waiting) {
      waiting = true;
      hint.hidden = false;
      announce(hint.textContent, true);
    }
    if (next >= frames.length && t >= kEndUs) {
      ended = true;
      again.hidden = false;
      return;
    }
    if (!waiting) requestAnimationFrame(tick);
  }
  function goOn(resume) {
    waiting = false;
    past = true;
    hint.hidden = true;
    origin = now() - kKeyUs;
    if (resume) requestAnimationFrame(tick);
  }
  function start() {
    cells.fill(0);
    palette.fill(0);
    next = scene = 0;
    paints = [];
    waiting = typedAhead = past = ended = false;
    hint.hidden = again.hidden = true;
    said.textContent = "";
    origin = now();
    tick();
  }
  // Whether a key, click or tap was the show's: it goes on at the panel, and
  // before the panel is complete it is kept for it.
  function press() {
    if (waiting) goOn(true);
    else if (!past) typedAhead = true;
    else return false;
    return true;
  }
  var scrolls = [" ", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "PageUp", "PageDown", "Home", "End"];
  var notTheShows = ["Tab", "Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock"];
  window.addEventListener("keydown", function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey || notTheShows.indexOf(e.key) >= 0) return;
    if (e.target === again && !again.hidden) return;
    if (scrolls.indexOf(e.key) >= 0) e.preventDefault();
    if (e.repeat ? !past : press()) e.preventDefault();  // a link or button it lands on does nothing
  }, true);
  window.addEventListener("pointerdown", function (e) {
    if (e.button > 0 || (e.target.closest && e.target.closest("a, #again"))) return;
    press();
  }, true);
  hint.addEventListener("click", press);  // a screen reader's click comes with no pointer
  again.addEventListener("click", function () {
    again.blur();
    start();
  });
  window.addEventListener("resize", layout);
  if (window.ResizeObserver) new ResizeObserver(layout).observe(show);
  window.mireway = {
    time: function () { return (waiting ? kKeyWaitUs : now() - origin) / 1e6; },
    waiting: function () { return waiting; },
    ended: function () { return ended; },
    paints: function () { return paints; },
    multiple: function () { return multiple; }
  };
  layout();
  start();
)js";

}  // namespace exporter
