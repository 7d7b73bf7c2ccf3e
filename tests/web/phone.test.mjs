// The phone edition in the real Chromium as a phone shows it (390x844 at three device pixels to
// one, touch): the text entry, taps on the picture and the key bar type the editor's own keys and
// give the headless screen and samples; the layout from 320 px wide; the page offline after one
// visit, installable, and a transfer stopped when the page is hidden.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';

import {PNG} from 'pngjs';

import {
  fileChooserAfter, firstDifference, freePort, kEgaPalette, kHeight, kPhone, kWidth, openPage, openPhonePage,
  pngRgb, root, runHeadless, servedPageFixture, settle, temporaryFolder, typeScript, wavSamples,
} from './support.mjs';

const fixture = servedPageFixture('phone');
const {requests} = fixture;

function headless(script, name, extra = []) {
  return runHeadless(script, fs.mkdtempSync(path.join(fixture.folder, `${name}-`)), extra);
}

async function assertSameScreen(page, script, name) {
  const want = Array.from(pngRgb(headless(script, name).screenshot));
  const indexes = await page.evaluate(() => Array.from(window.quelm.screen()));
  assert.equal(indexes.length, kWidth * kHeight);
  assert.equal(firstDifference(indexes.map((index) => kEgaPalette[index]), want), null,
               `${name}: the screen of ${script}`);
}

// Where a point of the picture (its pixels) lies on the page, in CSS px.
async function onPage(page, x, y) {
  const box = await page.$eval('#screen', (screen) => screen.getBoundingClientRect().toJSON());
  return {x: box.left + (x + 0.5) * box.width / kWidth, y: box.top + (y + 0.5) * box.height / kHeight};
}

// Taps a point of the picture and waits until the editor has taken what it typed (and, for F8,
// sent the message).
async function tapPicture(page, x, y, wait = true) {
  const at = await onPage(page, x, y);
  await page.touchscreen.tap(at.x, at.y);
  if (wait) await settle(page);
}

// The label cells' middles (F1 to F6, F8, F9) and F10=HELP, in the picture's pixels.
const kCell = {F1: 36, F2: 108, F3: 180, F4: 252, F5: 324, F6: 396, F8: 540, F9: 604};
const tapKey = (page, key, wait = true) => (key === 'F10' ? tapPicture(page, 590, 20, wait)
                                                          : tapPicture(page, kCell[key], 315, wait));
// The middle of the view column `column`.
const tapColumn = (page, column) => tapPicture(
    page, 32 + 8 * (column % 72) + 4, 42 + 61 * Math.floor(column / 72) + 28);

// The phone's keyboard: text committed at once, or composed first and then committed.
async function commitText(page, text) {
  const session = await page.createCDPSession();
  await session.send('Input.insertText', {text});
  await session.detach();
  await settle(page);
}
async function composeText(page, steps, committed) {
  const session = await page.createCDPSession();
  for (const step of steps)
    await session.send('Input.imeSetComposition', {text: step, selectionStart: step.length,
                                                    selectionEnd: step.length});
  await session.send('Input.insertText', {text: committed});
  await session.detach();
  await settle(page);
}
// A key of the phone's keyboard as Android sends it: a name, no position.
async function softKey(page, key, keyCode) {
  const session = await page.createCDPSession();
  for (const type of ['rawKeyDown', 'keyUp'])
    await session.send('Input.dispatchKeyEvent', {type, key, code: '', windowsVirtualKeyCode: keyCode});
  await session.detach();
  await settle(page);
}

async function waitForTransfer(page) {
  await page.waitForFunction(() => window.quelm.played().length > 0, {timeout: 10000});
  await settle(page);
}

describe('the page on a phone', () => {
  test('the text entry, taps on F2 and F8 type what the headless keys type', async (t) => {
    const page = await openPhonePage(fixture.browser, fixture.server.url, requests);
    await page.evaluate(() => {
      window.wakeLocks = [];
      const request = navigator.wakeLock.request.bind(navigator.wakeLock);
      navigator.wakeLock.request = async (type) => {
        const noted = {type, released: false};
        window.wakeLocks.push(noted);
        const lock = await request(type);
        lock.addEventListener('release', () => { noted.released = true; });
        return lock;
      };
    });
    // (autocapitalize="off" reads back as "none".)
    assert.deepEqual(await page.$eval('#entry', (field) => [field.autocapitalize, field.spellcheck,
                                                            field.getAttribute('autocorrect')]),
                     ['none', false, 'off'], 'the phone keyboard neither capitalizes nor corrects');
    await page.tap('#entry');
    await commitText(page, 'HELLO');
    await tapKey(page, 'F2');
    await composeText(page, ['w', 'wo', 'wor'], 'World');
    await softKey(page, 'Backspace', 8);
    // Android's Backspace: no key, the entry's text loses a character.
    await page.evaluate(() => document.execCommand('delete'));
    await settle(page);
    await commitText(page, 'é€');
    assert.match(await page.$eval('#note', (note) => note.textContent),
                 /é typed as e.*skipped € \(U\+20AC\)/);
    await softKey(page, 'Enter', 13);
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'entry',
                    'Enter ends the typing');
    const script = '"HELLO" F2 "World" Backspace Backspace "e" Enter F8';
    await tapKey(page, 'F8');
    await waitForTransfer(page);
    const want = wavSamples(headless(script, 'entry').wav);
    const played = await page.evaluate(() => Array.from(window.quelm.played()));
    assert.equal(firstDifference(played, Array.from(want)), null, 'the samples');
    await assertSameScreen(page, script, 'entry');
    const figures = await page.evaluate(() => window.quelm.figures());
    assert.equal(figures.audioState, 'running', 'the first tap let audio start');
    const locks = await page.evaluate(() => window.wakeLocks);
    assert.ok(locks.length >= 1 && locks.every((lock) => lock.type === 'screen' && lock.released),
              `the screen is kept awake while sending, and no longer: ${JSON.stringify(locks)}`);
    await page.close();
  });

  test('a tap on the view moves the cursor to the character there', async (t) => {
    const page = await openPhonePage(fixture.browser, fixture.server.url, requests);
    await page.tap('#entry');
    const text = 'A'.repeat(15);  // font 1: each A and its spacing column take 7 columns
    await commitText(page, text);
    // The tapped column, where the cursor goes, and the keys that take the headless cursor there
    // from the end of the text (column 105).
    const taps = [
      [50, 49, 'Left '.repeat(8)],
      [3, 0, 'Left '.repeat(15)],
      [100, 98, 'Left'],
      [200, 200, 'Right '.repeat(95)],
      [287, 287, 'Right '.repeat(182)],
      [104, 98, 'Left'],
    ];
    for (const [column, cursor, keys] of taps) {
      await tapColumn(page, column);
      assert.equal(await page.evaluate(() => window.quelm.cursor()), cursor, `tap on ${column}`);
      await assertSameScreen(page, `"${text}" ${keys}`, `tap-${column}`);
    }
    const timings = await page.evaluate(() => window.quelm.tapTimings());
    const spread = (name) => {
      const sorted = timings.map((timing) => timing[name]).sort((a, b) => a - b);
      return `median ${sorted[sorted.length >> 1].toFixed(1)} ms, slowest ` +
             `${sorted[sorted.length - 1].toFixed(1)} ms`;
    };
    t.diagnostic(`a tap on the view until the editor has drawn the cursor: ${spread('drawnMs')}; ` +
                 `to the next frame: ${spread('frameMs')} (budget 16 ms)`);
    await page.close();
  });

  test('the label boxes, F10=HELP and the key bar type the editor\'s keys', async () => {
    const page = await openPhonePage(fixture.browser, fixture.server.url, requests);
    await page.tap('#entry');
    const bar = (label) => page.tap(`#touch button[aria-label="${label}"]`).then(() => settle(page));
    // Each step and the keys of a headless run that ends where it ends.
    const steps = [
      [() => tapKey(page, 'F5'), 'F5'],
      [() => commitText(page, 'ab 12'), 'F5 "ab 12"'],
      [() => tapKey(page, 'F10'), 'F5 "ab 12" F10'],
      [() => tapPicture(page, 300, 200), 'F5 "ab 12" F10 Esc'],
      [() => tapKey(page, 'F9'), 'F5 "ab 12" F10 Esc F9'],
      [() => bar('Esc'), 'F5 "ab 12" F10 Esc F9 Esc'],
      [async () => {
        for (const label of ['Left', 'Left', 'Backspace', 'Ctrl+Backspace: 1 column', 'Right',
                             'Del (Delete)', 'Tab', 'Shift+Tab', 'Down', 'Up']) await bar(label);
      }, 'F5 "ab 12" F10 Esc F9 Esc Left Left Backspace Ctrl+Backspace Right Delete Tab Shift+Tab Down Up'],
      [() => tapKey(page, 'F1'), 'F5 "ab 12" F10 Esc F9 Esc Left Left Backspace Ctrl+Backspace Right Delete Tab Shift+Tab Down Up F1'],
      [() => bar('Help (F10)'), 'F5 "ab 12" F10 Esc F9 Esc Left Left Backspace Ctrl+Backspace Right Delete Tab Shift+Tab Down Up F1 F10'],
      // The box keys under the picture, where its boxes are narrower than a finger.
      [() => bar('Esc').then(() => bar('F6 Zarn')).then(() => bar('F9 Exit')), 'F5 "ab 12" F10 Esc F9 Esc Left Left Backspace Ctrl+Backspace Right Delete Tab Shift+Tab Down Up F1 F10 Esc F6 F9'],
    ];
    for (const [step, script] of steps) {
      await step();
      await assertSameScreen(page, script, 'taps');
    }
    await page.close();
  });
});

// The lens's pixels and the picture's at the dot line and columns it shows, with its box.
async function lensAndView(page) {
  return page.evaluate(() => {
    const lens = document.getElementById('lens-view');
    const {first, span} = window.quelm.lens();
    const line = Math.floor(first / 72);
    const view = document.getElementById('screen').getContext('2d').getImageData(
        32 + (first % 72) * 8, 39 + line * 61, span * 8, 61).data;
    return {lens: Array.from(lens.getContext('2d').getImageData(0, 0, lens.width, lens.height).data),
            view: Array.from(view), first, span, box: lens.getBoundingClientRect().toJSON(),
            entry: document.getElementById('entry').getBoundingClientRect().toJSON()};
  });
}

describe('every function by touch', () => {
  test('Erase and Ins on the key bar, the questions answered by Yes and No; the ended note goes when the editor runs again',
       async () => {
    const page = await openPhonePage(fixture.browser, fixture.server.url, requests);
    await page.tap('#entry');
    const bar = (label) => page.tap(`#touch button[aria-label="${label}"]`).then(() => settle(page));
    const answer = async (letter) => {
      assert.equal(await page.$eval('#answer', (group) => group.hidden), false, 'the question shows');
      await page.tap(`#answer button[data-answer="${letter}"]`);
      await settle(page);
      assert.equal(await page.$eval('#answer', (group) => group.hidden), true, 'and goes');
    };
    await commitText(page, 'AB');
    await bar('Left');
    await bar('Ins (Insert): a blank column');
    await assertSameScreen(page, '"AB" Left Insert', 'insert');
    await bar('Erase all (Home)');
    assert.equal(await page.$eval('#question', (q) => q.textContent), 'Erase the whole message?');
    await answer('n');
    await assertSameScreen(page, '"AB" Left Insert Home n', 'erase refused');
    await bar('Erase all (Home)');
    await answer('y');
    await assertSameScreen(page, '"AB" Left Insert Home n Home y', 'erased');
    await commitText(page, 'C');
    await tapKey(page, 'F9');
    assert.equal(await page.$eval('#question', (q) => q.textContent), 'End the editor?');
    await answer('y');
    assert.match(await page.$eval('#note', (note) => note.textContent), /^The editor has ended/);
    await tapPicture(page, 300, 200);  // starts it again, with the message kept
    await page.waitForFunction(() => !/ended/.test(document.getElementById('note').textContent));
    await page.close();
  });
});

describe('see what you type', () => {
  test('with the keyboard up the lens shows the cursor\'s line, large, above the entry', async (t) => {
    const page = await openPhonePage(fixture.browser, fixture.server.url, requests);
    await page.tap('#entry');
    await commitText(page, 'A'.repeat(15));  // the cursor at column 105, on the second line
    // The keyboard shrinks the page (Chrome on Android, resizes-content) ...
    await page.setViewport({...kPhone, height: 470});
    await settle(page);
    await new Promise((resolve) => setTimeout(resolve, 100));
    let shown = await lensAndView(page);
    assert.deepEqual([shown.first, shown.span], [72, 72], 'the cursor\'s display line');
    assert.equal(firstDifference(shown.lens, shown.view), null, 'the lens shows the view');
    const columnWidth = shown.box.width / shown.span;
    t.diagnostic(`with the keyboard up at 390x470: a dot column ${columnWidth.toFixed(1)} CSS px in ` +
                 'the lens (at least 3)');
    assert.ok(columnWidth >= 3, `${columnWidth}`);
    assert.ok(shown.box.top >= 0 && shown.entry.bottom <= 470, JSON.stringify(shown));
    assert.ok(shown.box.bottom <= shown.entry.top, 'above the entry');
    await commitText(page, 'B');
    shown = await lensAndView(page);
    assert.equal(firstDifference(shown.lens, shown.view), null, 'the lens follows what is typed');
    // ... or covers it, and only the visual viewport shrinks.
    await page.setViewport(kPhone);
    await page.evaluate(() => {
      Object.defineProperty(window.visualViewport, 'height', {get: () => 300, configurable: true});
      window.visualViewport.dispatchEvent(new Event('resize'));
    });
    await new Promise((resolve) => setTimeout(resolve, 100));
    shown = await lensAndView(page);
    assert.ok(shown.box.top >= 0 && shown.entry.bottom <= 300 + 1, JSON.stringify(shown));
    await page.close();
  });

  test('at 320x568 the lens shows one screen that the arrows move, and a tap there picks a column',
       async (t) => {
    const viewport = {width: 320, height: 568, deviceScaleFactor: 2, isMobile: true, hasTouch: true};
    const page = await openPhonePage(fixture.browser, fixture.server.url, requests, viewport);
    await page.tap('#entry');
    const text = 'A'.repeat(15);
    await commitText(page, text);
    await softKey(page, 'Enter', 13);  // the keyboard down: the lens stays on a narrow screen
    let shown = await lensAndView(page);
    assert.deepEqual([shown.first, shown.span], [96, 24], 'the cursor\'s screen');
    const columnWidth = shown.box.width / shown.span;
    t.diagnostic(`at 320x568: a dot column ${columnWidth.toFixed(1)} CSS px in the lens`);
    assert.ok(columnWidth >= 8, `${columnWidth}`);
    const tapLens = async (column) => {
      const box = (await lensAndView(page)).box;
      const {first} = await page.evaluate(() => window.quelm.lens());
      await page.touchscreen.tap(box.left + (column - first + 0.5) * box.width / 24, box.top + box.height / 2);
      await settle(page);
    };
    await page.tap('#lens-back');
    await page.tap('#lens-back');
    assert.equal((await page.evaluate(() => window.quelm.lens())).first, 48, 'moved back two screens');
    await tapLens(50);
    assert.equal(await page.evaluate(() => window.quelm.cursor()), 49, 'the character holding 50');
    await assertSameScreen(page, `"${text}" Enter ${'Left '.repeat(8)}`, 'lens-tap');
    shown = await lensAndView(page);
    assert.equal(firstDifference(shown.lens, shown.view), null);
    await page.tap('#lens-on');
    await tapLens(75);
    assert.equal(await page.evaluate(() => window.quelm.cursor()), 70);
    await page.close();
  });
});

describe('undo, redo, paste and copy on a phone', () => {
  test('the key bar undoes and redoes as Ctrl+Z and Ctrl+Y do, and pastes what it copied',
       async () => {
    const page = await openPhonePage(fixture.browser, fixture.server.url, requests);
    await page.browserContext().overridePermissions(fixture.server.url,
                                                    ['clipboard-read', 'clipboard-sanitized-write']);
    await page.tap('#entry');
    const bar = (label) => page.tap(`#touch button[aria-label="${label}"]`).then(() => settle(page));
    await commitText(page, 'ab cd');
    await bar('Undo (Ctrl+Z)');
    await assertSameScreen(page, '"ab cd" Ctrl+z', 'undo');
    await bar('Redo (Ctrl+Y)');
    await assertSameScreen(page, '"ab cd" Ctrl+z Ctrl+y', 'redo');
    await bar('Copy (Ctrl+C)');
    await page.waitForFunction(() => document.getElementById('note').textContent.startsWith('Copied'));
    await bar('Paste (Ctrl+V)');
    await page.waitForFunction(() => window.quelm.text() === 'ab cdab cd');
    await assertSameScreen(page, '"ab cdab cd"', 'paste');
    await page.close();
  });
});

describe('the layout', () => {
  // Everything one can tap, with its box in CSS px.
  const targets = (page) => page.evaluate(() => Array.from(
      document.querySelectorAll('button, input:not([hidden])'),
      (element) => ({name: element.id || element.getAttribute('aria-label'),
                     ...element.getBoundingClientRect().toJSON()}))
      .filter((box) => box.width > 0));

  const viewports = [
    {width: 320, height: 568, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
    kPhone,
    {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true},
    {width: 640, height: 480, deviceScaleFactor: 1, isMobile: false, hasTouch: false},
  ];
  for (const viewport of viewports) {
    test(`${viewport.width}x${viewport.height}: in view without scrolling, nothing sideways, ` +
         `targets of 44 px`, async (t) => {
      const page = await openPhonePage(fixture.browser, fixture.server.url, requests, viewport);
      const sizes = await page.evaluate(() => ({
        scrollWidth: document.documentElement.scrollWidth, width: innerWidth, height: innerHeight,
        screen: document.getElementById('screen').getBoundingClientRect().toJSON(),
      }));
      assert.ok(sizes.scrollWidth <= sizes.width, `${sizes.scrollWidth} px wide in ${sizes.width}`);
      const boxes = await targets(page);
      if (viewport.hasTouch) assert.ok(boxes.some((box) => box.name === 'entry'));
      for (const box of boxes) {
        assert.ok(box.left >= 0 && box.right <= sizes.width && box.top >= 0 &&
                  box.bottom <= sizes.height, `${box.name} in view: ${JSON.stringify(box)}`);
        assert.ok(box.width >= 44 && box.height >= 44, `${box.name}: ${box.width}x${box.height}`);
      }
      assert.ok(sizes.screen.bottom <= sizes.height);
      // Sharp: the picture spans whole device pixels.
      const devicePixels = sizes.screen.width * viewport.deviceScaleFactor;
      assert.ok(Math.abs(devicePixels - Math.round(devicePixels)) < 1e-6, `${devicePixels}`);
      const cell = sizes.screen.width * 64 / kWidth, cellHeight = sizes.screen.height * 56 / kHeight;
      t.diagnostic(`picture ${sizes.screen.width.toFixed(1)}x${sizes.screen.height.toFixed(1)} ` +
                   `px; a label cell ${cell.toFixed(1)}x${cellHeight.toFixed(1)} px`);
      await page.close();
    });
  }

  test('a whole-number scale where scale 1 fits', async () => {
    for (const [width, height, scale] of [[700, 620, 1], [1400, 1200, 2]]) {
      const page = await openPage(fixture.browser, fixture.server.url, requests);
      await page.setViewport({width, height});
      await page.waitForFunction((w) => document.getElementById('screen').style.width === w,
                                 {timeout: 5000}, `${640 * scale}px`);
      await page.close();
    }
  });
});

// Serves a copy of the page from `folder` on a port of its own, as scripts/web serves it; `log()`
// is the server's line per request.
async function serveCopy(folder) {
  const port = await freePort();
  const child = spawn('python3', [path.join(root, 'web/serve.py'), '--root', folder,
                                  '--port', String(port)], {stdio: ['ignore', 'ignore', 'pipe']});
  let log = '';
  child.stderr.on('data', (data) => { log += data; });
  const url = `http://127.0.0.1:${port}/`;
  for (let tries = 0; ; ++tries) {
    try {
      if ((await fetch(url)).ok) break;
    } catch {}
    if (tries > 100) throw new Error(`no answer on ${url}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  log = '';
  const ended = new Promise((resolve) => child.once('exit', resolve));
  return {url, log: () => log, stop: () => (child.exitCode === null && child.kill('SIGTERM'), ended)};
}

// A copy of the build served on its own port for `body`, removed afterwards.
async function withServedCopy(body) {
  const copy = temporaryFolder('build');
  fs.cpSync(fixture.server.root, copy, {recursive: true});
  const served = await serveCopy(copy);
  try {
    await body(served, copy);
  } finally {
    served.stop();
    fs.rmSync(copy, {recursive: true, force: true});
  }
}

const offlineReady = (page) => page.waitForFunction(
    () => /^Ready to work offline \(kept since .+\)\.$/.test(document.getElementById('offline').textContent),
    {timeout: 20000});

describe('offline and installed', () => {
  test('after one visit the page loads, edits and sends with the server gone, and says so', async () => {
    await withServedCopy(async (served) => {
      const page = await openPhonePage(fixture.browser, served.url);
      await offlineReady(page);
      await served.stop();
      const responses = [];
      page.on('response', (response) => responses.push(response));
      await page.reload({waitUntil: 'load'});
      await page.evaluate(() => window.quelm.ready);
      // (The page's question whether its server answers goes past the worker.)
      const files = responses.filter((r) => !r.url().includes('sw.js?probe'));
      assert.ok(files.length >= 3 && files.every((r) => r.fromServiceWorker()),
                `every file came from the service worker: ${files.filter((r) => !r.fromServiceWorker()).map((r) => r.url())}`);
      await page.waitForFunction(() => /^Offline: running from the copy kept on .+\.$/.test(
          document.getElementById('offline').textContent), {timeout: 10000});
      // A deep path under the page is the page, at its own address.
      await page.goto(`${served.url}a/deep/path?x=1`, {waitUntil: 'load'});
      await page.evaluate(() => window.quelm.ready);
      assert.equal(page.url(), served.url);
      await page.tap('#entry');
      await commitText(page, 'OFFLINE');
      await tapKey(page, 'F8');
      await waitForTransfer(page);
      const want = wavSamples(headless('"OFFLINE" F8', 'offline').wav);
      assert.equal(firstDifference(await page.evaluate(() => Array.from(window.quelm.played())),
                                   Array.from(want)), null, 'the samples, offline');
      await page.close();
    });
  });

  test('a first visit fetches each file once, compressed where the browser takes it', async (t) => {
    await withServedCopy(async (served, copy) => {
      const start = served.log().length;
      const page = await openPhonePage(fixture.browser, served.url);
      await offlineReady(page);
      const asked = {};
      for (const match of served.log().slice(start).matchAll(/"GET (\S+) HTTP[^"]*" (\d+)/g))
        (asked[match[1]] ??= []).push(match[2]);
      const again = Object.entries(asked).filter(([, answers]) => answers.length > 1);
      assert.deepEqual(again, [], 'no file fetched twice');
      const kept = Object.keys(JSON.parse(fs.readFileSync(path.join(copy, 'sw.js'), 'utf8')
          .match(/const kFiles = (\{[^}]*\})/)[1].replace(/'/g, '"')));
      for (const file of kept) assert.deepEqual(asked[`/${file}`], ['200'], `${file} fetched once`);
      // What went over the wire: the .gz where there is one.
      const wire = (file) => fs.statSync(path.join(copy, fs.existsSync(path.join(copy, `${file}.gz`))
                                                     ? `${file}.gz` : file)).size;
      const whole = (file) => fs.statSync(path.join(copy, file)).size;
      // The files of the page; the sign panel's question for a sign service (/status) is no file.
      const files = Object.keys(asked).map((url) => (url === '/' ? 'index.html' : url.slice(1)))
                        .filter((file) => fs.existsSync(path.join(copy, file)));
      t.diagnostic(`a first visit: ${files.length} requests, ` +
                   `${(files.reduce((sum, f) => sum + wire(f), 0) / 1000).toFixed(1)} KB over the ` +
                   `wire (${(files.reduce((sum, f) => sum + whole(f), 0) / 1000).toFixed(1)} KB ` +
                   'uncompressed), the receiver and the icons with it, kept by the worker');
      await page.close();
      const compressed = await fetch(`${served.url}quelm.wasm`, {headers: {'Accept-Encoding': 'gzip'}});
      assert.equal(compressed.headers.get('content-encoding'), 'gzip');
      assert.equal((await compressed.arrayBuffer()).byteLength, whole('quelm.wasm'));
      const plain = await fetch(`${served.url}quelm.wasm`, {headers: {'Accept-Encoding': 'identity'}});
      assert.equal(plain.headers.get('content-encoding'), null);
      assert.equal(Number(plain.headers.get('content-length')), whole('quelm.wasm'));
    });
  });

  test('a new build replaces the cache of the old one, and the page says a new version is ready', async () => {
    await withServedCopy(async (served, copy) => {
      const page = await openPhonePage(fixture.browser, served.url);
      await offlineReady(page);
      const [first] = await page.evaluate(() => caches.keys());
      // The next build: another id in the worker, another page.
      const worker = path.join(copy, 'sw.js');
      fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/const kBuild = '([^']*)'/,
                                                                       "const kBuild = '$1-next'"));
      fs.rmSync(`${worker}.gz`);
      const html = path.join(copy, 'index.html');
      fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace(
          /(<meta name="quelm-build" content=")([^"]*)/, '$1$2-next') + '<!-- the next build -->\n');
      fs.rmSync(`${html}.gz`);
      // The worker checks what it keeps against the build's digests.
      const digest = crypto.createHash('sha256').update(fs.readFileSync(html)).digest('hex');
      fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(
          /'index.html': '[0-9a-f]+'/, `'index.html': '${digest}'`));
      await page.reload({waitUntil: 'load'});
      // What the browser also does at a navigation, now rather than some time after it.
      await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
      await page.waitForFunction(() => document.getElementById('offline').textContent ===
                                       'A new version is ready: reload the page to use it.',
                                 {timeout: 20000});
      assert.ok((await page.evaluate(() => caches.keys())).some((name) => name === `${first}-next`));
      assert.doesNotMatch(await page.content(), /the next build/, 'the page runs on until reloaded');
      await page.reload({waitUntil: 'load'});
      assert.match(await page.content(), /the next build/);
      // Once the new worker has taken over, only its copy is kept. Chromium may hold a waiting
      // worker back for tens of seconds while the old one is busy, longer on a loaded machine.
      await page.waitForFunction((old) => caches.keys().then((names) => names.length === 1 &&
                                                                         names[0] === `${old}-next`),
                                 {timeout: 90000}, first);
      await page.close();
    });
  });

  test('the manifest parses and names icons that are served', async (t) => {
    const page = await openPhonePage(fixture.browser, fixture.server.url, requests);
    const session = await page.createCDPSession();
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    const data = JSON.parse(manifest.data);
    assert.equal(data.display, 'standalone');
    assert.ok(data.name && data.short_name && data.theme_color);
    const sizes = [];
    for (const icon of data.icons) {
      const answer = await fetch(new URL(icon.src, manifest.url));
      assert.equal(answer.status, 200, icon.src);
      const png = PNG.sync.read(Buffer.from(await answer.arrayBuffer()));
      assert.equal(`${png.width}x${png.height}`, icon.sizes, icon.src);
      sizes.push(icon.sizes);
    }
    assert.ok(sizes.includes('192x192') && sizes.includes('512x512'), sizes.join(' '));
    const {readyMs} = await page.evaluate(() => window.quelm.figures());
    t.diagnostic(`ready ${readyMs.toFixed(1)} ms after navigation at 390x844 (budget 200 ms)`);
    await page.close();
  });

  test('the page weighs at most 300 KB with its worker and manifest; the receiver comes with Receive',
       async (t) => {
    const loaded = [];
    const page = await openPhonePage(fixture.browser, fixture.server.url, loaded);
    await offlineReady(page);
    // What a first load asks for, as files of the build; the icons only when installing.
    const files = new Set(['sw.js', 'manifest.json']);
    for (const url of loaded) {
      const file = new URL(url).pathname.replace(/^\//, '') || 'index.html';
      if (fs.existsSync(path.join(fixture.server.root, file))) files.add(file);
    }
    const size = (file) => fs.statSync(path.join(fixture.server.root, file)).size;
    const pageFiles = [...files].filter((file) => !file.endsWith('.png'));
    assert.ok(pageFiles.includes('quelm.wasm') && pageFiles.includes('page/main.js'),
              pageFiles.join(' '));
    assert.ok(!pageFiles.some((file) => file.startsWith('quelm-receive')),
              `the receiver is loaded only by Receive: ${pageFiles.join(' ')}`);
    const bytes = pageFiles.reduce((sum, file) => sum + size(file), 0);
    const icons = fs.readdirSync(fixture.server.root).filter((file) => file.endsWith('.png'))
                    .reduce((sum, file) => sum + size(file), 0);
    const receiver = size('quelm-receive.js') + size('quelm-receive.wasm');
    t.diagnostic(`the page ${(bytes / 1000).toFixed(1)} KB in ${pageFiles.length} files with the ` +
                 `service worker and the manifest (budget 300 KB); the icons ${(icons / 1000).toFixed(1)} ` +
                 `KB more; the receiver ${(receiver / 1000).toFixed(1)} KB when Receive is opened`);
    assert.ok(bytes <= 300 * 1000, `the page is ${bytes} bytes`);
    page.on('request', (request) => loaded.push(request.url()));
    await page.click('#receive');
    await page.waitForFunction(() => document.getElementById('receive-status').textContent !== '' &&
                                     !/^Loading/.test(document.getElementById('receive-status').textContent));
    assert.ok(loaded.some((url) => url.endsWith('/quelm-receive.wasm')), 'Receive loads the receiver');
    requests.push(...loaded);
    await page.close();
  });
});

describe('sound on a phone', () => {
  test('hiding the page during a transfer aborts it, and the page says so', async () => {
    const page = await openPhonePage(fixture.browser, fixture.server.url, requests);
    await page.tap('#entry');
    await commitText(page, 'HIDDEN');
    await tapKey(page, 'F8', false);
    await page.waitForFunction(() => window.quelm.played().length > 0, {timeout: 10000});
    assert.equal(await page.evaluate(() => document.getElementById('entry').matches(':focus')), true,
                 'the entry keeps the focus through taps on the picture');
    const other = await page.browserContext().newPage();
    await other.bringToFront();
    await settle(page);
    await page.bringToFront();
    await other.close();
    const played = await page.evaluate(() => window.quelm.played().length);
    const whole = wavSamples(headless('"HIDDEN" F8', 'hidden').wav);
    assert.ok(played < whole.length / 2, `${played} of ${whole.length} samples played`);
    assert.match(await page.$eval('#note', (note) => note.textContent), /stopped because the page was hidden/);
    await assertSameScreen(page, '"HIDDEN" F8 @1 Esc', 'hidden');
    await page.close();
  });

  test('a desktop browser plays on in a hidden tab', async () => {
    const page = await openPage(fixture.browser, fixture.server.url, requests);
    await typeScript(page, '"SHOWN" F8');
    await page.waitForFunction(() => window.quelm.played().length > 0, {timeout: 10000});
    const other = await page.browserContext().newPage();
    await other.bringToFront();
    assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
    await settle(page);
    await page.bringToFront();
    await other.close();
    const want = wavSamples(headless('"SHOWN" F8', 'shown').wav);
    assert.equal(firstDifference(await page.evaluate(() => Array.from(window.quelm.played())),
                                 Array.from(want)), null, 'sent whole');
    await page.close();
  });
});

// Alt with a letter as a keyboard types it: the key, then its character, which access keys act on.
async function altKey(page, letter) {
  const session = await page.createCDPSession();
  const key = {modifiers: 1, key: letter, code: `Key${letter.toUpperCase()}`,
               windowsVirtualKeyCode: letter.toUpperCase().charCodeAt(0)};
  await session.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', ...key});
  await session.send('Input.dispatchKeyEvent', {type: 'char', text: letter, unmodifiedText: letter, ...key});
  await session.send('Input.dispatchKeyEvent', {type: 'keyUp', ...key});
  await session.detach();
}

describe('keyboard users', () => {
  test('access keys reach Save, Open and Receive; the editor drops them', async () => {
    const page = await openPage(fixture.browser, fixture.server.url, requests);
    await altKey(page, 's');
    await page.waitForFunction(() => document.getElementById('note').textContent.startsWith('Saved as'));
    const chooser = await fileChooserAfter(page, () => altKey(page, 'o'));
    await chooser.cancel();
    await altKey(page, 'r');
    await page.waitForFunction(() => document.getElementById('receive-status').textContent !== '');
    await settle(page);
    await assertSameScreen(page, '', 'access keys');
    await page.close();
  });
});
