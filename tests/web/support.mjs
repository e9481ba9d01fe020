// What the page's tests share: the site served on 127.0.0.1 by a server of
// the test's own, Debian's Chromium started headless, pictures read from
// PNG files and from the screen, and the pictures the calculator draws in
// the desktop build's memory window.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import puppeteer from 'puppeteer-core';

export const SITE = process.env.KESTRUM_SITE;
const PANEL_PICTURE = process.env.KESTRUM_PANEL_PICTURE;
export const PICTURE_WIDTH = 320;
export const PICTURE_HEIGHT = 240;
// A bound on any wait, generous for a loaded machine: waits end on their
// condition, long before this.
export const PATIENCE_MS = 15000;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// Serves the site (or the files in `root`) as a static host does;
// `requests` lists every path asked.
export async function serveSite(root = SITE) {
  const requests = [];
  const server = http.createServer((request, response) => {
    let file = new URL(request.url, 'http://host').pathname;
    requests.push(file);
    if (file.endsWith('/')) {
      file += 'index.html';
    }
    const full = path.join(root, path.normalize(file));
    fs.readFile(full, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {'content-type': TYPES[path.extname(full)] || 'application/octet-stream'});
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

// Chromium runs as root only without its sandbox; a browser elsewhere than
// Debian's is named by KESTRUM_CHROMIUM.
export async function startBrowser() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrum-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.KESTRUM_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
    userDataDir,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(userDataDir, {recursive: true, force: true});
  };
  return browser;
}

// A page of the site with what went wrong on it collected: console errors,
// uncaught exceptions, and requests to any other origin.
export async function openPage(browser, site, viewport) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`console: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  page.on('request', (request) => {
    if (!request.url().startsWith(site.url)) {
      problems.push(`request to another origin: ${request.url()}`);
    }
  });
  await page.setViewport(viewport);
  await page.goto(site.url);
  return {page, problems};
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit PNG, indexed, RGB or RGBA, not interlaced, as 0xRRGGBB pixels.
export function decodePng(bytes) {
  let at = 8;
  let width = 0;
  let height = 0;
  let type = 0;
  let palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || body[12] !== 0) {
        throw new Error('only 8-bit pictures without interlacing are read');
      }
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = {2: 3, 3: 1, 6: 4}[type];
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      rows[y * stride + x] = (value + predicted) & 0xFF;
    }
  }
  const pixels = new Uint32Array(width * height);
  for (let i = 0; i < width * height; ++i) {
    const at = i * channels;
    const rgb = type === 3 ? palette.subarray(rows[at] * 3, rows[at] * 3 + 3) : rows.subarray(at, at + 3);
    pixels[i] = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
  }
  return {width, height, pixels};
}

// What the calculator draws after `steps` (see tools/panel_picture.cpp).
export function desktopPicture(...steps) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kestrum-picture-')), 'picture.png');
  execFileSync(PANEL_PICTURE, ['--steps', file, ...steps]);
  const picture = decodePng(fs.readFileSync(file));
  fs.rmSync(path.dirname(file), {recursive: true});
  return picture;
}

// Where the picture should lie on a page of `width` by `height` device
// pixels: the largest whole factor that fits, at least 1, centred.
export function expectedPlacement(width, height) {
  const scale = Math.max(Math.min(Math.floor(width / PICTURE_WIDTH), Math.floor(height / PICTURE_HEIGHT)), 1);
  return {
    scale,
    left: Math.max(0, Math.floor((width - PICTURE_WIDTH * scale) / 2)),
    top: Math.max(0, Math.floor((height - PICTURE_HEIGHT * scale) / 2)),
  };
}

// The first difference between the screen and `expected` drawn at
// `placement`, every picture pixel a square of device pixels all its own
// colour, and the page beside it black; null where there is none. Only
// what lies on the screen is compared.
export function screenDifference(screen, expected, placement) {
  const {scale, left, top} = placement;
  for (let y = 0; y < screen.height; ++y) {
    for (let x = 0; x < screen.width; ++x) {
      const px = Math.floor((x - left) / scale);
      const py = Math.floor((y - top) / scale);
      const inside = x >= left && y >= top && px < PICTURE_WIDTH && py < PICTURE_HEIGHT;
      const want = inside ? expected.pixels[py * PICTURE_WIDTH + px] : 0;
      const got = screen.pixels[y * screen.width + x];
      if (got !== want) {
        const where = inside ? `picture pixel (${px}, ${py})` : 'beside the picture';
        return `device pixel (${x}, ${y}), ${where}: ${got.toString(16)} where ${want.toString(16)} was expected`;
      }
    }
  }
  return null;
}

export async function screen(page) {
  return decodePng(Buffer.from(await page.screenshot({type: 'png', captureBeyondViewport: false})));
}

// What the program drew on the canvas, read in the page: unlike the screen,
// there even while the page is hidden and draws no frames.
export async function canvas(page) {
  const {width, height, bytes} = await page.evaluate(() => {
    const picture = document.getElementById('picture');
    const data = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data;
    return {width: picture.width, height: picture.height, bytes: Array.from(data)};
  });
  const pixels = new Uint32Array(width * height);
  for (let i = 0; i < pixels.length; ++i) {
    pixels[i] = (bytes[i * 4] << 16) | (bytes[i * 4 + 1] << 8) | bytes[i * 4 + 2];
  }
  return {width, height, pixels};
}

// Waits until the screen (or what `read` reads) shows `expected` where the
// page's size puts it.
export async function waitForPicture(page, expected, read = screen) {
  const deadline = Date.now() + PATIENCE_MS;
  let difference = 'nothing compared';
  while (Date.now() < deadline) {
    const shot = await read(page);
    difference = screenDifference(shot, expected, expectedPlacement(shot.width, shot.height));
    if (difference === null) {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`the picture never showed: ${difference}`);
}

// The CSS pixel at the middle of picture pixel (x, y), for the mouse and
// the touch screen.
export async function pagePoint(page, x, y) {
  const {width, height, ratio} = await page.evaluate(() => ({
    width: document.documentElement.clientWidth,
    height: document.documentElement.clientHeight,
    ratio: devicePixelRatio,
  }));
  const placement = expectedPlacement(Math.floor(width * ratio), Math.floor(height * ratio));
  return {
    x: (placement.left + (x + 0.5) * placement.scale) / ratio,
    y: (placement.top + (y + 0.5) * placement.scale) / ratio,
  };
}
