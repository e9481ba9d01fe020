// The site in headless Chromium beside a floor page of our own (a canvas
// that draws one 320 x 240 picture and a loop of 10 ms), in one interleaved
// run: navigation to the finished first frame, the main thread's busy share
// while idle, key to changed canvas pixels, and the module's sizes, each
// beside its target as met or missed. Usage: node bench/web_bench.mjs RUNS,
// with KESTRUM_SITE and KESTRUM_PANEL_PICTURE set as for the page's tests.
// Exits non-zero only if a figure could not be measured.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {
  desktopPicture, PATIENCE_MS, PICTURE_HEIGHT, PICTURE_WIDTH, serveSite, SITE,
  startBrowser,
} from '../tests/web/support.mjs';

const RUNS = Number(process.argv[2] || 9);
const IDLE_MS = 5000;
const KEYS_PER_RUN = 30;
const VIEWPORT = {width: 800, height: 600, deviceScaleFactor: 1};
const FIRST_FRAME_PER_FLOOR = 1.5;
const GZIPPED_KB = 64;
const IDLE_BUSY_PERCENT = 1;
const KEY_MEDIAN_MS = 6;
const KEY_P90_MS = 10;

// Picture areas whose pixels tell that the first frame is there whole: the
// bevel's top-left and bottom-right corners, the panel's gray and the
// Height box's 1.
const MARK_AREAS = [
  {x: 0, y: 0, width: 2, height: 2},
  {x: PICTURE_WIDTH - 2, y: PICTURE_HEIGHT - 2, width: 2, height: 2},
  {x: 40, y: 40, width: 1, height: 1},
  {x: 80, y: 48, width: 8, height: 16},
];

// Run in each page before its own scripts: every draw on the visible canvas
// is stamped, every key press too, and each frame until the first full
// one looks for the marks, where the picture lies at the largest whole
// factor that fits, centred (no code is made from text: the page's policy
// forbids it).
function watch(marks, pictureWidth, pictureHeight) {
  const bench = {firstFrame: null, draws: [], keys: []};
  window.benchWatch = bench;
  for (const name of ['drawImage', 'putImageData', 'fillRect']) {
    const original = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      const result = original.apply(this, args);
      if (this.canvas.id === 'picture') {
        bench.draws.push(performance.now());
      }
      return result;
    };
  }
  addEventListener('keydown', (event) => bench.keys.push(event.timeStamp), true);
  function whole(canvas) {
    const scale = Math.max(Math.min(Math.floor(canvas.width / pictureWidth),
                                    Math.floor(canvas.height / pictureHeight)), 1);
    const left = Math.max(0, Math.floor((canvas.width - pictureWidth * scale) / 2));
    const top = Math.max(0, Math.floor((canvas.height - pictureHeight * scale) / 2));
    const context = canvas.getContext('2d');
    return marks.every((mark) => {
      const data = context.getImageData(left + mark.x * scale, top + mark.y * scale,
                                        mark.width * scale, mark.height * scale).data;
      return mark.colours.every((colour, i) => {
        const at = ((Math.floor(i / mark.width) * scale) * mark.width * scale +
                    (i % mark.width) * scale) * 4;
        return ((data[at] << 16) | (data[at + 1] << 8) | data[at + 2]) === colour;
      });
    });
  }
  function look() {
    const canvas = document.getElementById('picture');
    if (canvas !== null && canvas.width > 0 && whole(canvas)) {
      bench.firstFrame = performance.now();
      return;
    }
    requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
}

function marksOf(picture) {
  return MARK_AREAS.map((area) => {
    const colours = [];
    for (let y = area.y; y < area.y + area.height; ++y) {
      for (let x = area.x; x < area.x + area.width; ++x) {
        colours.push(picture.pixels[y * PICTURE_WIDTH + x]);
      }
    }
    return {...area, colours};
  });
}

// The floor page's files in a folder of their own, its picture the first
// one the calculator draws.
function makeFloor(picture) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrum-floor-'));
  const here = path.dirname(new URL(import.meta.url).pathname);
  const rgba = Buffer.alloc(PICTURE_WIDTH * PICTURE_HEIGHT * 4);
  picture.pixels.forEach((pixel, i) => {
    rgba.writeUInt32BE(((pixel << 8) | 0xFF) >>> 0, i * 4);
  });
  fs.copyFileSync(path.join(here, 'web_floor', 'index.html'), path.join(folder, 'index.html'));
  fs.writeFileSync(path.join(folder, 'floor.js'),
                   `const FLOOR_PICTURE = '${rgba.toString('base64')}';\n` +
                   fs.readFileSync(path.join(here, 'web_floor', 'floor.js'), 'utf8'));
  return folder;
}

async function waitFor(page, condition, ...args) {
  await page.waitForFunction(condition, {timeout: PATIENCE_MS, polling: 50}, ...args);
}

// The main thread's task time over wall time, from the renderer's metrics.
async function busyPercent(page) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const read = async () => {
    const {metrics} = await session.send('Performance.getMetrics');
    const value = (name) => metrics.find((metric) => metric.name === name).value;
    return {task: value('TaskDuration'), at: value('Timestamp')};
  };
  const start = await read();
  await new Promise((resolve) => setTimeout(resolve, IDLE_MS));
  const end = await read();
  await session.detach();
  return (100 * (end.task - start.task)) / (end.at - start.at);
}

// Each press from its keydown to the first draw on the canvas after it.
async function keyLatencies(page) {
  const latencies = [];
  for (let key = 0; key < KEYS_PER_RUN; ++key) {
    // Off the loop's beat, as a person types.
    await new Promise((resolve) => setTimeout(resolve, 20 + Math.random() * 20));
    const drawn = await page.evaluate(() => window.benchWatch.draws.length);
    await page.keyboard.press('1');
    try {
      await waitFor(page, (count) => window.benchWatch.draws.length > count, drawn);
    } catch (error) {
      continue;
    }
    latencies.push(await page.evaluate(() => {
      const {keys, draws} = window.benchWatch;
      const pressed = keys[keys.length - 1];
      return draws.find((at) => at >= pressed) - pressed;
    }));
  }
  return latencies;
}

async function measure(browser, url, marks) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(VIEWPORT);
  await page.evaluateOnNewDocument(watch, marks, PICTURE_WIDTH, PICTURE_HEIGHT);
  await page.goto(url);
  await waitFor(page, () => window.benchWatch.firstFrame !== null);
  const firstFrame = await page.evaluate(() => window.benchWatch.firstFrame);
  const busy = await busyPercent(page);
  const keys = await keyLatencies(page);
  await context.close();
  return {firstFrame, busy, keys};
}

function quantile(values, share) {
  if (values.length === 0) {
    return null;
  }
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * share;
  const below = Math.floor(at);
  const above = Math.min(below + 1, sorted.length - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (at - below);
}

function summary(values, digits) {
  if (values.length === 0) {
    return '-';
  }
  const fixed = (value) => value.toFixed(digits);
  return `${fixed(quantile(values, 0.5))} (${fixed(Math.min(...values))}-${fixed(Math.max(...values))})`;
}

function verdict(value, limit) {
  return value === null ? 'not measured' : value <= limit ? 'met' : 'missed';
}

function relativeVerdict(value, base, factor, baseName) {
  if (value === null || base === null || base <= 0) {
    return 'not measured';
  }
  return `${value <= factor * base ? 'met' : 'missed'}: ${(value / base).toPrecision(3)} x ${baseName}`;
}

function printRow(figure, cells, target, result) {
  console.log(`${figure.padEnd(36)} ${cells.map((cell) => cell.padEnd(20)).join(' ')} ` +
              `${target.padEnd(22)} ${result}`);
}

const first = desktopPicture();
const marks = marksOf(first);
const floorFolder = makeFloor(first);
const site = await serveSite();
const floor = await serveSite(floorFolder);
const browser = await startBrowser();
const figures = {site: {firstFrame: [], busy: [], keys: []}, floor: {firstFrame: [], busy: [], keys: []}};
try {
  for (let run = 0; run < RUNS; ++run) {
    const order = run % 2 === 0 ? ['site', 'floor'] : ['floor', 'site'];
    for (const name of order) {
      const result = await measure(browser, name === 'site' ? site.url : floor.url, marks);
      figures[name].firstFrame.push(result.firstFrame);
      figures[name].busy.push(result.busy);
      figures[name].keys.push(...result.keys);
    }
  }
} finally {
  await browser.close();
  await site.close();
  await floor.close();
  fs.rmSync(floorFolder, {recursive: true, force: true});
}

const sizes = {};
for (const file of ['kestrum.wasm', 'kestrum.js']) {
  const bytes = fs.readFileSync(path.join(SITE, file));
  sizes[file] = {raw: bytes.length / 1024, gzipped: zlib.gzipSync(bytes, {level: 9}).length / 1024};
}
const gzipped = sizes['kestrum.wasm'].gzipped + sizes['kestrum.js'].gzipped;

const {site: page, floor: base} = figures;
console.log(`\nThe page in headless Chromium, ${RUNS} interleaved runs, ${VIEWPORT.width}x${VIEWPORT.height}:`);
printRow('figure', ['kestrum page', 'floor page'], 'target', 'verdict');
printRow('navigation to first frame, ms', [summary(page.firstFrame, 1), summary(base.firstFrame, 1)],
         `<= ${FIRST_FRAME_PER_FLOOR} x floor's`,
         relativeVerdict(quantile(page.firstFrame, 0.5), quantile(base.firstFrame, 0.5),
                         FIRST_FRAME_PER_FLOOR, 'floor'));
printRow('main thread busy idle, %', [summary(page.busy, 2), summary(base.busy, 2)],
         `<= ${IDLE_BUSY_PERCENT}`, verdict(quantile(page.busy, 0.5), IDLE_BUSY_PERCENT));
const keyCell = (values, share) => (values.length === 0 ? '-' : quantile(values, share).toFixed(1));
printRow(`key to changed canvas, median, ms`, [keyCell(page.keys, 0.5), keyCell(base.keys, 0.5)],
         `<= ${KEY_MEDIAN_MS}`, verdict(quantile(page.keys, 0.5), KEY_MEDIAN_MS));
printRow(`key to changed canvas, p90, ms`, [keyCell(page.keys, 0.9), keyCell(base.keys, 0.9)],
         `<= ${KEY_P90_MS}`, verdict(quantile(page.keys, 0.9), KEY_P90_MS));
printRow('  keys timed', [`${page.keys.length} of ${RUNS * KEYS_PER_RUN}`,
                          `${base.keys.length} of ${RUNS * KEYS_PER_RUN}`], '-', '');
for (const [file, size] of Object.entries(sizes)) {
  printRow(`${file}, KB raw / gzipped`, [`${size.raw.toFixed(1)} / ${size.gzipped.toFixed(1)}`, '-'], '-',
           '');
}
printRow('.wasm + .js gzipped, KB', [gzipped.toFixed(1), '-'], `<= ${GZIPPED_KB}`, verdict(gzipped, GZIPPED_KB));

const unmeasured = [page.firstFrame, base.firstFrame, page.busy, base.busy, page.keys, base.keys]
                       .some((values) => values.length === 0);
process.exit(unmeasured ? 1 : 0);
