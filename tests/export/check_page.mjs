// Plays index.html in a real browser, headless Chromium over the DevTools
// protocol or Firefox over WebDriver BiDi, both through puppeteer-core
// pointed at the system's binary: over http from a server of the check's
// own (every request it gets counted) and from file://. At the panel, in
// seven windows, the screen is read back pixel by pixel against the page
// font's own rendering; the visitor's keys, clicks and taps are tried;
// axe-core runs; the scenes' words are looked for where a screen reader
// reads; the pace is held against the GIF's. Screenshots are saved.
//
// usage: node check_page.mjs chromium|firefox BROWSER EXPORTER OUT_DIR
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import {createRequire} from "node:module";
import path from "node:path";
import url from "node:url";
import {readGifFrames, readPng} from "./images.mjs";

// The npm packages from the folder the build installed them in (NODE_PATH),
// which an ES module's own imports would not look in.
const modules = createRequire(process.env.NODE_PATH ? path.join(process.env.NODE_PATH, "index.js") : import.meta.url);
const puppeteer = modules("puppeteer-core");

const [kind, executable, exporter, outArgument] = process.argv.slice(2);
const out = path.resolve(outArgument);
const PAGE_FONT = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf";
const BOARD_NAME = "mireway", BOARD_NUMBER = "0105 550100";
// [width, height, devicePixelRatio]: the phones' sizes as phones' browsers,
// with two device pixels to the CSS pixel.
const SIZES = [[320, 240, 1], [360, 640, 2], [568, 320, 2], [800, 450, 1], [1366, 657, 1], [1920, 1080, 1],
               [3840, 2160, 1]];
const checks = [];
const check = (name, ok) => checks.push([name, Boolean(ok)]);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

fs.rmSync(out, {recursive: true, force: true});
fs.mkdirSync(out, {recursive: true});
execFileSync(exporter, [out]);
// The pictures in the page's own font: the first eight columns of each of
// their 9x16 cells are the font's rendering of that cell.
execFileSync(exporter, ["--font", PAGE_FONT, path.join(out, "page-font")]);
const reference = readPng(fs.readFileSync(path.join(out, "page-font", "panel.png")));
const html = fs.readFileSync(path.join(out, "index.html"), "utf8");
const figure = (name) => Number(html.match(new RegExp(name + " = (\\d+)"))[1]) / 1e6;
const keyWait = figure("kKeyWaitUs"), keyAt = figure("kKeyUs");
const scenes = JSON.parse(html.match(/kScenes = (\[.*\]);/)[1]).map(([at, text]) => ({at: at / 1e6, text}));
check(`index.html at most 1 MB (${html.length} bytes)`, html.length <= 1000000);

// The page's server: every path it is asked for, answered from OUT_DIR.
const asked = [];
const server = http.createServer((request, response) => {
  asked.push(request.url);
  const file = path.join(out, decodeURIComponent(request.url.split("?")[0]));
  if (!file.startsWith(out + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {"content-type": file.endsWith(".html") ? "text/html; charset=utf-8" : "image/png"});
  response.end(fs.readFileSync(file));
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const httpPage = `http://127.0.0.1:${server.address().port}/index.html`;
const filePage = url.pathToFileURL(path.join(out, "index.html")).href;

async function launch(reducedMotion, prefs = {}) {
  const firefox = kind === "firefox";
  return puppeteer.launch({
    browser: firefox ? "firefox" : "chrome", executablePath: executable, headless: firefox ? true : "shell",
    args: firefox ? [] : ["--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--force-color-profile=srgb"],
    extraPrefsFirefox: {"ui.prefersReducedMotion": reducedMotion ? 1 : 0, ...prefs},
  });
}

// What the page asked for beyond itself and data: URLs.
function watchRequests(page) {
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  return () => requests.filter((address) => !address.startsWith("data:") && address !== page.url());
}

async function until(page, expression, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await page.evaluate(expression);
    if (value) return value;
    if (Date.now() > deadline)
      throw new Error(`${what}: not within ${seconds} s; ` + await page.evaluate(
          "JSON.stringify([window.mireway && window.mireway.time(), document.activeElement.id," +
          " document.getElementById('said').textContent.slice(0, 40), document.getElementById('again').hidden])"));
    await sleep(20);
  }
}

const LAYOUT = `(function () {
  var c = document.getElementById("screen").getBoundingClientRect(), d = document.documentElement;
  var hint = document.getElementById("hint").getBoundingClientRect();
  var show = document.getElementById("show").getBoundingClientRect();
  return {left: c.left, top: c.top, right: c.right, bottom: c.bottom, width: innerWidth, height: innerHeight,
          canvasWidth: document.getElementById("screen").width, multiple: window.mireway.multiple(),
          ratio: devicePixelRatio, scrollWidth: d.scrollWidth, scrollHeight: d.scrollHeight,
          hint: {left: hint.left, top: hint.top, right: hint.right, bottom: hint.bottom},
          show: {left: show.left, top: show.top, right: show.right, bottom: show.bottom}};
})()`;

// The window at WIDTHxHEIGHT, once the page has drawn itself again for it:
// the same layout in two readings in a row. A touch screen comes only with
// TOUCH (Chromium reloads the page for it).
async function resize(page, width, height, ratio, touch = false) {
  await page.setViewport({width, height, deviceScaleFactor: ratio, isMobile: touch, hasTouch: touch});
  if (!(await page.evaluate("!!window.mireway"))) return null;
  let before = null;
  for (let tries = 0; tries < 100; tries++) {
    const layout = await page.evaluate(LAYOUT);
    if (layout.width === width && layout.height === height && JSON.stringify(layout) === JSON.stringify(before))
      return layout;
    before = layout;
    await sleep(30);
  }
  return before;
}

const inside = (box, width, height) => box.left >= -0.01 && box.top >= -0.01 && box.right <= width + 0.01 &&
                                       box.bottom <= height + 0.01;

// The panel's cells read back from SHOT, the screen at LEFT,TOP in device
// pixels, drawn at MULTIPLE: at a whole multiple each cell must be the
// font's rendering with every glyph pixel a MULTIPLExMULTIPLE square; below
// 1x (DRAWN_WIDTH device pixels wide), each cell must show the colours of
// its rendering and no other. Returns the faulty cells, by row and column.
function panelFaults(shot, left, top, multiple, drawnWidth) {
  const faults = [];
  const at = (image, x, y) => (y * image.width + x) * 3;
  const same = (a, i, b, j) => a[i] === b[j] && a[i + 1] === b[j + 1] && a[i + 2] === b[j + 2];
  const scale = multiple >= 1 ? multiple : drawnWidth / 640;
  for (let row = 0; row < 25; row++) {
    for (let column = 0; column < 80; column++) {
      let fault = false;
      if (multiple >= 1) {
        for (let y = 0; y < 16 * multiple && !fault; y++) {
          for (let x = 0; x < 8 * multiple && !fault; x++) {
            const want = at(reference, column * 9 + Math.floor(x / multiple), row * 16 + Math.floor(y / multiple));
            const seen = at(shot, left + column * 8 * multiple + x, top + row * 16 * multiple + y);
            fault = !same(shot.rgb, seen, reference.rgb, want);
          }
        }
      } else {
        // The cell's colours in the font's rendering, then those of every
        // device pixel wholly inside the cell: the same two, neither lost
        // (a one-pixel stroke dimmed is a third colour, one dropped the
        // background alone).
        const key = (image, i) => image.rgb.subarray(i, i + 3).join(",");
        const kinds = new Set(), seen = new Set();
        for (let y = 0; y < 16; y++)
          for (let x = 0; x < 8; x++) kinds.add(key(reference, at(reference, column * 9 + x, row * 16 + y)));
        const x0 = Math.ceil(column * 8 * scale), x1 = Math.floor((column + 1) * 8 * scale);
        const y0 = Math.ceil(row * 16 * scale), y1 = Math.floor((row + 1) * 16 * scale);
        for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) seen.add(key(shot, at(shot, left + x, top + y)));
        fault = seen.size !== kinds.size || [...seen].some((colour) => !kinds.has(colour));
      }
      if (fault) faults.push([row + 1, column + 1]);
    }
  }
  return faults;
}

// Where a screen reader reads: Chromium's accessibility tree; Firefox's is
// not reachable over WebDriver BiDi, so there the text of the page that no
// aria-hidden, display or visibility keeps from it.
async function readable(page) {
  if (kind === "chromium") {
    const names = [];
    const walk = (node) => {
      if (node.name) names.push(node.name);
      (node.children || []).forEach(walk);
    };
    walk(await page.accessibility.snapshot({interestingOnly: false}));
    return names.join("\n");
  }
  return page.evaluate(`(function () {
    var out = [];
    (function walk(node) {
      if (node.nodeType === 3) { out.push(node.textContent); return; }
      if (node.nodeType !== 1 || node.getAttribute("aria-hidden") === "true") return;
      var style = getComputedStyle(node);
      if (style.display === "none" || style.visibility === "hidden") return;
      node.childNodes.forEach(walk);
    })(document.body);
    return out.join("\\n");
  })()`);
}

const axeSource = fs.readFileSync(modules.resolve("axe-core/axe.min.js"), "utf8");
async function axe(page, phase) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(
      "axe.run(document, {resultTypes: ['violations']}).then(function (r) { return r.violations.map(" +
      "function (v) { return v.id + ' (' + v.nodes.map(function (n) { return n.target.join(' '); }).join(', ') + ')'; }); })");
  check(`axe-core at the ${phase}: no violation, best practice included` +
        (violations.length ? ` (${violations.join("; ")})` : ""), violations.length === 0);
}

async function toThePanel(page, address) {
  await page.goto(address);
  await until(page, "window.mireway && window.mireway.waiting()", 30, "the panel's wait");
}

async function goesOn(page, what, act) {
  const before = page.url(), others = watchRequests(page);
  await act();
  let time = 0;
  const deadline = Date.now() + 3000;
  while ((time = await page.evaluate("window.mireway.time()")) < keyAt && Date.now() < deadline) await sleep(20);
  await sleep(100);
  check(`${what} at the panel goes on from the key's moment, no request, no navigation` +
        (others().length ? ` (${others()})` : ""), time >= keyAt && page.url() === before && !others().length);
}

// Without scripts: the panel as the inlined PNG, every lit cell lit (a
// pixel of it brighter than a dim grey), at 360x640 as a phone shows it and
// at one device pixel a pixel, where it is drawn at half its size.
async function stillChecks(still) {
  const panel = readPng(fs.readFileSync(path.join(out, "panel.png")));
  const light = (image, x, y) => image.rgb[(y * image.width + x) * 3] + image.rgb[(y * image.width + x) * 3 + 1] +
                                 image.rgb[(y * image.width + x) * 3 + 2];
  for (const ratio of [2, 1]) {
    await still.setViewport({width: 360, height: 640, deviceScaleFactor: ratio, isMobile: ratio > 1});
    await still.goto(filePage);
    const box = await until(still, `(function (i) {
      if (!i || !i.complete || !i.naturalWidth) return null;
      var r = i.getBoundingClientRect();
      return {width: r.width, height: r.height, left: r.left, top: r.top, natural: i.naturalWidth, alt: i.alt};
    })(document.getElementById("still"))`, 10, "the picture without scripts");
    const data = Buffer.from(await still.screenshot({encoding: "binary"}));
    fs.writeFileSync(path.join(out, `page-still-360x640@${ratio}x.png`), data);
    const shot = readPng(data);
    // The picture as object-fit: contain draws it, centred in its box.
    const scale = Math.min(box.width / 720, box.height / 400) * ratio;
    const left = box.left * ratio + (box.width * ratio - 720 * scale) / 2;
    const top = box.top * ratio + (box.height * ratio - 400 * scale) / 2;
    let lit = 0, blank = 0;
    for (let row = 0; row < 25; row++) {
      for (let column = 0; column < 80; column++) {
        let glyph = false;
        for (let y = row * 16; y < (row + 1) * 16 && !glyph; y++)
          for (let x = column * 9; x < (column + 1) * 9 && !glyph; x++) glyph = light(panel, x, y) > 0;
        if (!glyph) continue;
        lit++;
        let seen = false;
        for (let y = Math.floor(top + row * 16 * scale); y < Math.ceil(top + (row + 1) * 16 * scale) && !seen; y++)
          for (let x = Math.floor(left + column * 9 * scale); x < Math.ceil(left + (column + 1) * 9 * scale) && !seen;
               x++)
            seen = light(shot, x, y) > 48;
        blank += seen ? 0 : 1;
      }
    }
    check(`without scripts at 360x640@${ratio}x: the panel's PNG, every lit cell lit (${blank} of ${lit} blank),` +
          ` its alt text naming the board and its number`,
          box.natural === 720 && blank === 0 && box.alt.includes(BOARD_NAME) && box.alt.includes(BOARD_NUMBER));
  }
}

let normalPaints = [];
const browser = await launch(false);
try {
  const page = await browser.newPage();
  const outside = watchRequests(page), errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  await resize(page, 1000, 700, 1);
  await page.goto(httpPage);

  // The scenes' words as each stands, in the live region.
  const credit = await until(page, "document.getElementById('said').textContent", 10, "the credit's words");
  check(`the live region, a polite one, says the credit (${JSON.stringify(credit)})`,
        credit === scenes[0].text && await page.evaluate("document.getElementById('said').getAttribute('aria-live')") ===
                                         "polite");
  await until(page, "window.mireway.waiting()", 30, "the panel's wait");
  const said = await page.evaluate("Array.from(document.getElementById('said').children).map(function (p) {" +
                                   " return p.textContent; })");
  check(`the live region says the panel's six lines, then the wait (${JSON.stringify(said)})`,
        JSON.stringify(said) === JSON.stringify([...scenes[1].text.split("\n"), "press any key"]) &&
        said.length === 7);
  const paused = await page.evaluate("window.mireway.time()");
  await axe(page, "panel");

  // Every window: the screen whole and unscrolled, at the largest whole
  // multiple that fits, its pixels the font's; below 1x every cell's colours.
  for (const [width, height, ratio] of SIZES) {
    const layout = await resize(page, width, height, ratio);
    const name = `${width}x${height}@${ratio}x`;
    const data = Buffer.from(await page.screenshot({encoding: "binary", captureBeyondViewport: false}));
    fs.writeFileSync(path.join(out, `page-panel-${name}.png`), data);
    const shot = readPng(data);
    const deviceWidth = Math.floor(width * ratio + 0.01), deviceHeight = Math.floor(height * ratio + 0.01);
    // The room the bar leaves, in device pixels, and the screen in it.
    const roomWidth = Math.floor((layout.show.right - layout.show.left) * ratio + 0.01);
    const roomHeight = Math.floor((layout.show.bottom - layout.show.top) * ratio + 0.01);
    const expected = Math.min(Math.floor(roomWidth / 640), Math.floor(roomHeight / 400));
    const drawn = {width: Math.round((layout.right - layout.left) * ratio), left: (layout.left - layout.show.left) * ratio,
                   height: Math.round((layout.bottom - layout.top) * ratio), top: (layout.top - layout.show.top) * ratio};
    check(`${name}: the screen inside the window, nothing to scroll, the hint in sight`,
          inside(layout, width, height) && layout.scrollWidth <= width && layout.scrollHeight <= height &&
          inside(layout.hint, width, height));
    const whole = (n) => Math.abs(n - Math.round(n)) < 0.01;
    check(`${name}: drawn ${drawn.width}x${drawn.height} device pixels at ` +
          (expected >= 1 ? `${expected}x, the largest whole multiple that fits` : "the largest size that fits") +
          `, centred, on whole device pixels`,
          (expected >= 1 ? layout.multiple === expected && drawn.width === 640 * expected
                         : layout.multiple < 1 && (drawn.width >= roomWidth - 1 || drawn.height >= roomHeight - 1)) &&
          Math.abs(drawn.width * 400 - drawn.height * 640) <= 640 && whole(drawn.left) && whole(drawn.top) &&
          Math.abs(drawn.left * 2 + drawn.width - roomWidth) <= 1 && Math.abs(drawn.top * 2 + drawn.height - roomHeight) <= 1);
    if (shot.width !== deviceWidth) {
      check(`${name}: the screenshot in device pixels (${shot.width} wide)`, false);
      continue;
    }
    const faults = panelFaults(shot, Math.round(layout.left * ratio), Math.round(layout.top * ratio),
                               layout.multiple, layout.canvasWidth);
    check(`${name}: ` + (layout.multiple >= 1 ? "0 cells unlike the font's rendering at that multiple"
                                              : "every cell of the panel its own colours") +
          ` (${faults.length} differ${faults.length ? ", the first " + JSON.stringify(faults.slice(0, 4)) : ""})`,
          faults.length === 0);
  }
  check("the show held at the panel through it all", (await page.evaluate("window.mireway.time()")) === paused);

  // Tab reaches the hint first, with its focus ring; Enter goes on and
  // follows nothing.
  await resize(page, 1000, 700, 1);
  await page.evaluate("document.activeElement.blur()");
  await page.keyboard.press("Tab");
  check("the first Tab at the panel reaches the hint, its focus ring shown",
        await page.evaluate("(function (e) { return e === document.activeElement && e.matches(':focus-visible') &&" +
                            " getComputedStyle(e).outlineStyle !== 'none'; })(document.getElementById('hint'))"));
  await goesOn(page, "Tab then Enter", () => page.keyboard.press("Enter"));

  // The name and the number where a screen reader reads, as they stand.
  for (const [scene, words] of [[2, BOARD_NAME], [3, BOARD_NUMBER]]) {
    await until(page, `document.getElementById('said').textContent === ${JSON.stringify(words)}`, 15,
                `the live region saying ${words}`);
    check(`"${words}" in the live region and where a screen reader reads, as its scene stands`,
          (await readable(page)).includes(words) && scenes[scene].text === words);
  }
  await until(page, "window.mireway.ended()", 15, "the end");
  const closing = await page.evaluate("document.getElementById('said').textContent");
  check(`the closing line said (${JSON.stringify(closing)})`, closing === `${BOARD_NAME} - ${BOARD_NUMBER}`);
  await axe(page, "end");
  for (const [width, height, ratio] of SIZES) {
    const layout = await resize(page, width, height, ratio);
    const again = await page.evaluate("(function (r) { return {left: r.left, top: r.top, right: r.right," +
                                      " bottom: r.bottom}; })(document.getElementById('again').getBoundingClientRect())");
    check(`${width}x${height}@${ratio}x at the end: the screen and the replay button inside, nothing to scroll`,
          inside(layout, width, height) && inside(again, width, height) && layout.scrollHeight <= height);
  }
  await page.screenshot({path: path.join(out, "page-closing.png")});
  // Tab reaches the replay button, with its ring; Enter plays it again.
  await resize(page, 1000, 700, 1);
  await page.evaluate("document.activeElement.blur()");
  const focus = "(function (e) { return (e.id || e.textContent) + ':' + (e.matches(':focus-visible') &&" +
                " getComputedStyle(e).outlineStyle !== 'none'); })(document.activeElement)";
  await page.keyboard.press("Tab");
  const replay = await page.evaluate(focus);
  await page.keyboard.press("Enter");
  await until(page, `document.getElementById('said').textContent === ${JSON.stringify(scenes[0].text)}`, 10,
              "the credit again");
  check(`Tab at the end reaches the replay button with its ring (${replay}), Enter plays it again`,
        replay === "again:true");
  // Then the credit's links, each with its ring, whole in the window at
  // the smallest size too; a key typed during the credit with a link
  // focused is the panel's, and follows nothing.
  const focused = [];
  for (let i = 0; i < 2; i++) {
    await page.keyboard.press("Tab");
    focused.push(await page.evaluate(focus));
  }
  check(`Tab during the credit: the credit's links, each with its ring (${focused})`,
        focused[0] === "Px IBM VGA8:true" && focused[1] === "CC BY-SA 4.0:true");
  await resize(page, 320, 240, 1);
  const rings = await page.evaluate(`Array.from(document.querySelectorAll("#credit a")).map(function (a) {
    a.focus();
    var r = a.getBoundingClientRect(), ring = 4;  // the outline and its offset
    return r.left - ring >= 0 && r.top - ring >= 0 && r.right + ring <= innerWidth && r.bottom + ring <= innerHeight;
  })`);
  check(`at 320x240 the credit's links and their focus rings inside the window (${rings})`, rings.every(Boolean));
  await resize(page, 1000, 700, 1);
  const before = page.url(), typedRequests = watchRequests(page);
  await page.keyboard.press("Enter");  // the licence's link has the focus
  await until(page, `window.mireway.time() >= ${keyAt}`, 10, "the typed-ahead key");
  check("Enter typed during the credit, a link focused, goes on once the panel is complete, following nothing",
        !(await page.evaluate("window.mireway.waiting()")) && page.url() === before && !typedRequests().length);

  await toThePanel(page, httpPage);
  await goesOn(page, "Space", () => page.keyboard.press(" "));
  await toThePanel(page, httpPage);
  const hint = await page.evaluate("(function (r) { return [(r.left + r.right) / 2, (r.top + r.bottom) / 2]; })" +
                                   "(document.getElementById('hint').getBoundingClientRect())");
  await goesOn(page, "a click on the hint", () => page.mouse.click(hint[0], hint[1]));
  await resize(page, 568, 320, 2, true);
  await toThePanel(page, httpPage);
  await goesOn(page, "on a phone, a tap on the screen", () => page.touchscreen.tap(284, 100));

  // The pace: the first frame's hold, the credit's and the panel's moments
  // against the GIF's (its frames matched to credit.png and panel.png), to
  // 2% and the one display frame a page draws on.
  await resize(page, 1000, 700, 1);
  await page.goto(httpPage);
  await until(page, "window.mireway.waiting()", 30, "the panel's wait");
  const paints = await page.evaluate("window.mireway.paints()");
  normalPaints = paints;
  const gif = readGifFrames(fs.readFileSync(path.join(out, "show.gif")));
  const creditPng = readPng(fs.readFileSync(path.join(out, "credit.png")));
  const panelPng = readPng(fs.readFileSync(path.join(out, "panel.png")));
  const creditIndex = gif.findIndex((f) => f.image.rgb.equals(creditPng.rgb));
  const moments = [
    ["the first frame ends", gif[1].at, scenes[0].at],
    ["the credit goes", gif[creditIndex + 1].at, null],
    ["the panel stands", gif.find((f) => f.image.rgb.equals(panelPng.rgb)).at, scenes[1].at],
  ];
  const creditPaint = paints.findIndex(([show]) => show / 1000 >= scenes[0].at - 1e-6);
  for (const [what, inGif, inShow] of moments) {
    const paint = inShow === null ? paints[creditPaint + 1] : paints.find(([show]) => show / 1000 >= inShow - 1e-6);
    const onPage = (paint[1] - paints[0][1]) / 1000;
    check(`${what}: ${onPage.toFixed(3)} s on the page, ${inGif.toFixed(3)} s in the GIF`,
          Math.abs(onPage - inGif) <= 0.02 * inGif + 1 / 60 + 0.005);
  }

  // From file:// as over http: nothing asked but the page and data: URLs.
  await page.goto(filePage);
  await until(page, "window.mireway.waiting()", 30, "the panel's wait from file://");
  const fromFile = outside().filter((address) => !address.startsWith("http://127.0.0.1"));
  check(`no request but the page and data: URLs (${fromFile}); the server asked for nothing else (${asked.filter(
            (p) => p !== "/index.html")})`,
        !fromFile.length && asked.every((p) => p === "/index.html"));

  check(`no script error and no error on the console (${errors})`, errors.length === 0);
  if (kind === "chromium") {
    const still = await browser.newPage();
    await still.setJavaScriptEnabled(false);
    await stillChecks(still);
  }
} catch (error) {
  check(`the checks ran to their end (${error.message})`, false);
} finally {
  await browser.close();
}

// Less motion on request: each fade a cut, no frame between a scene and
// black; the scenes at their moments all the same.
const calm = await launch(true);
try {
  const page = await calm.newPage();
  await resize(page, 1000, 700, 1);
  if (kind === "chromium") await page.emulateMediaFeatures([{name: "prefers-reduced-motion", value: "reduce"}]);
  await page.goto(httpPage);
  await until(page, "window.mireway.waiting()", 30, "the panel's wait with reduced motion");
  // The text colours on the screen at each frame drawn, from the page's
  // frames: a fade's steps are the only colours off the VGA's four levels.
  const stream = Buffer.from(html.match(/kShow = "([^"]*)"/)[1], "base64");
  const palettes = new Map(), palette = new Array(48).fill(0);
  for (let at = 4, f = 0, count = stream.readUInt32LE(0); f < count; f++) {
    const show = stream.readUInt32LE(at) / 1000, colours = stream[at + 4];
    for (let c = 0; c < colours; c++)
      for (let i = 0; i < 3; i++) palette[stream[at + 5 + c * 4] * 3 + i] = stream[at + 6 + c * 4 + i];
    at += 5 + colours * 4;
    const runs = stream.readUInt16LE(at);
    at += 2;
    for (let r = 0; r < runs; r++) at += 4 + stream.readUInt16LE(at + 2) * 2;
    palettes.set(show, palette.slice());
  }
  const steps = (paints) => paints.filter(([show]) => palettes.get(show).some((level) => level % 85 !== 0)).length;
  const paints = await page.evaluate("window.mireway.paints()");
  check(`with reduced motion: ${paints.length} frames drawn to the panel, none between a scene and black` +
        ` (${steps(paints)} a fade's steps; ${steps(normalPaints)} without)`,
        steps(paints) === 0 && steps(normalPaints) > 0 && paints.length > 2 &&
        await page.evaluate("matchMedia('(prefers-reduced-motion: reduce)').matches"));
} catch (error) {
  check(`the checks with reduced motion ran to their end (${error.message})`, false);
} finally {
  await calm.close();
  server.close();
}

// Firefox turns scripts off only for the whole browser, by its setting.
if (kind === "firefox") {
  const scriptless = await launch(false, {"javascript.enabled": false});
  try {
    await stillChecks(await scriptless.newPage());
  } catch (error) {
    check(`the checks without scripts ran to their end (${error.message})`, false);
  } finally {
    await scriptless.close();
  }
}

let failures = 0;
for (const [name, ok] of checks) {
  console.log((ok ? "ok    " : "FAIL  ") + name);
  failures += ok ? 0 : 1;
}
console.log(`${checks.length - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
