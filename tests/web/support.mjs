// What the web tests share: the page served by scripts/web, Debian's Chromium driven by
// puppeteer-core, the headless editor to compare with, and key scripts typed into the page.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {after, before} from 'node:test';

import {PNG} from 'pngjs';
import puppeteer from 'puppeteer-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const kWidth = 640, kHeight = 350;

// The headless editor: $QUELM_BINARY, or the one the build made.
export const quelmBinary = process.env.QUELM_BINARY || path.join(root, 'build/quelm');

function onPath(name) {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

// Chromium: $QUELM_CHROMIUM, or chromium on PATH.
export function chromiumPath() {
  const found = process.env.QUELM_CHROMIUM || onPath('chromium') || onPath('chromium-browser');
  if (!found) throw new Error('no chromium on PATH (set QUELM_CHROMIUM to its path)');
  return found;
}

export function temporaryFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `quelm-web-${prefix}-`));
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Serves the page with scripts/web on a free port; resolves once it answers.
export async function servePage() {
  const port = await freePort();
  // tests/web/run builds the page once for every file, which then only serves it: two files
  // running at once must not build the folder the other one serves.
  const only = process.env.QUELM_WEB_BUILT ? ['--serve-only'] : [];
  const server = spawn(path.join(root, 'scripts/web'), [...only, '--port', String(port)],
                       {stdio: ['ignore', 'pipe', 'pipe'], detached: false});
  let log = '';
  server.stdout.on('data', (d) => { log += d; });
  server.stderr.on('data', (d) => { log += d; });
  const url = `http://127.0.0.1:${port}/`;
  for (let tries = 0; ; ++tries) {
    if (server.exitCode !== null) throw new Error(`scripts/web ended:\n${log}`);
    try {
      const answer = await fetch(url);
      if (answer.ok) break;
    } catch {}
    if (tries > 600) throw new Error(`scripts/web does not answer on ${url}:\n${log}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  return {url, root: path.join(root, 'build-web'), stop: () => server.kill('SIGTERM'), log: () => log};
}

// The file chooser that `act` opens. A click or key that lands while the page's layout still
// moves, or while the machine is busy, can miss, and then no chooser comes: `act` is done again,
// up to three times.
export async function fileChooserAfter(page, act) {
  for (let attempt = 1; ; ++attempt) {
    try {
      const [chooser] = await Promise.all([page.waitForFileChooser({timeout: 10000}), act()]);
      return chooser;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

// Chromium, headless, with a profile of its own and nothing of its own talking to the network.
export async function launchChromium(extraArgs = []) {
  const profile = temporaryFolder('profile');
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--autoplay-policy=user-gesture-required', `--user-data-dir=${profile}`,
                ...extraArgs];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromiumPath(), args,
                                          headless: true, pipe: true});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// A new tab with storage of its own, so that no message kept by another test is loaded.
export async function newPage(browser, requests = []) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('request', (request) => requests.push(request.url()));
  return page;
}

// A phone held upright: 390x844 CSS px at three device pixels to one, with touch.
export const kPhone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                       hasTouch: true, isLandscape: false};

// Opens the page as a phone shows it (`viewport`, by default kPhone) and waits for the editor.
export async function openPhonePage(browser, url, requests = [], viewport = kPhone) {
  const page = await newPage(browser, requests);
  page.on('pageerror', (error) => { throw error; });
  await page.emulate({viewport, userAgent: await browser.userAgent()});
  await page.goto(url, {waitUntil: 'load'});
  await page.evaluate(() => window.quelm.ready);
  return page;
}

// Opens the page in a new tab and waits for the editor's first key wait; every request is
// noted in `requests`.
export async function openPage(browser, url, requests = []) {
  const page = await newPage(browser, requests);
  page.on('pageerror', (error) => { throw error; });
  await page.goto(url, {waitUntil: 'load'});
  await page.evaluate(() => window.quelm.ready);
  return page;
}

// Runs the headless editor on `script`; returns the paths of its outputs in `folder`.
export function runHeadless(script, folder, extra = []) {
  const keys = path.join(folder, 'keys.txt');
  fs.writeFileSync(keys, script);
  const outputs = {screenshot: path.join(folder, 'screen.png'), wav: path.join(folder, 'out.wav')};
  const run = spawnSync(quelmBinary, ['--headless', '--keys', keys, '--screenshot',
                                      outputs.screenshot, '--wav', outputs.wav, ...extra],
                        {encoding: 'utf8'});
  if (run.status !== 0) throw new Error(`quelm --headless failed: ${run.stderr}`);
  return outputs;
}

// The 16 EGA colours, index n being colour n, as the headless screenshot's palette has them.
export const kEgaPalette = [
  0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
];

// An RGBA picture as 0xRRGGBB numbers.
export function rgbOf(rgba) {
  const rgb = new Uint32Array(rgba.length / 4);
  for (let i = 0; i < rgb.length; ++i)
    rgb[i] = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
  return rgb;
}

// The headless screenshot's pixels as 0xRRGGBB numbers.
export function pngRgb(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  if (png.width !== kWidth || png.height !== kHeight)
    throw new Error(`${file} is ${png.width}x${png.height}`);
  return rgbOf(png.data);
}

// The samples of an 8-bit mono WAV (the headless --wav).
export function wavSamples(file) {
  const wav = fs.readFileSync(file);
  for (let at = 12; at + 8 <= wav.length;) {
    const id = wav.toString('ascii', at, at + 4), size = wav.readUInt32LE(at + 4);
    if (id === 'data') return new Uint8Array(wav.subarray(at + 8, at + 8 + size));
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file} has no data chunk`);
}

// The first mismatch of two sequences, or null when they are equal.
export function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return {at: i, got: a[i], want: b[i]};
  return a.length === b.length ? null : {length: a.length, want: b.length};
}

// Key-script tokens ("text", named keys, Mod+key) typed into the page as real key presses.
const kPageKeyNames = {
  Esc: 'Escape', PgUp: 'PageUp', PgDn: 'PageDown', Up: 'ArrowUp', Down: 'ArrowDown',
  Left: 'ArrowLeft', Right: 'ArrowRight', Space: 'Space', Ctrl: 'Control',
};

function scriptTokens(script) {
  const tokens = [];
  const pattern = /"((?:[^"\\]|\\.)*)"|(\S+)/g;
  for (const line of script.split('\n')) {
    const code = line.replace(/#.*$/, '');
    for (const match of code.matchAll(pattern))
      tokens.push(match[1] !== undefined ? {text: match[1].replace(/\\(.)/g, '$1')} : {key: match[2]});
  }
  return tokens;
}

function pageKey(name) {
  if (/^[a-z]$/.test(name)) return `Key${name.toUpperCase()}`;
  if (/^[0-9]$/.test(name)) return `Digit${name}`;
  return kPageKeyNames[name] || name;
}

export async function typeScript(page, script) {
  for (const token of scriptTokens(script)) {
    if (token.text !== undefined) {
      await page.keyboard.type(token.text);
      continue;
    }
    const parts = token.key.split('+');
    const key = pageKey(parts.pop());
    const modifiers = parts.map(pageKey);
    for (const modifier of modifiers) await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
  }
}

// Waits until the editor has taken every key typed and waits for the next one.
export async function settle(page) {
  await page.waitForFunction(() => window.quelm.idle(), {polling: 20, timeout: 120000});
}

// What a test file's pages share: the page served by scripts/web, Chromium (with `chromiumArgs`),
// a temporary folder, and the list of requests, which at the end must all have gone to the
// page's own server. The fields are set once the file's tests start.
export function servedPageFixture(prefix, chromiumArgs = []) {
  const fixture = {requests: [], server: null, browser: null, folder: null};
  before(async () => {
    fixture.folder = temporaryFolder(prefix);
    fixture.server = await servePage();
    fixture.browser = await launchChromium(chromiumArgs);
  });
  after(async () => {
    await fixture.browser?.close();
    fixture.server?.stop();
    if (fixture.folder) fs.rmSync(fixture.folder, {recursive: true, force: true});
    const elsewhere = fixture.requests.filter((url) => !url.startsWith(fixture.server.url) &&
                                                       !/^(data|blob):/.test(url));
    if (elsewhere.length) throw new Error(`requests outside 127.0.0.1: ${elsewhere.join(' ')}`);
  });
  return fixture;
}
