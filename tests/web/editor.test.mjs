// The editor in the page, in the real Chromium, against the headless editor: the same keys give
// the same screen and the same samples, and the page asks nothing of any other host.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  firstDifference, kEgaPalette, kHeight, kWidth, launchChromium, newPage, openPage, pngRgb, rgbOf,
  runHeadless, servePage, settle, temporaryFolder, typeScript, wavSamples,
} from './support.mjs';

let server, browser, folder;
const requests = [];

before(async () => {
  server = await servePage();
  browser = await launchChromium();
  folder = temporaryFolder('editor');
});

after(async () => {
  await browser?.close();
  server?.stop();
  if (folder) fs.rmSync(folder, {recursive: true, force: true});
  // Everything the pages of this file asked for came from the page's own server.
  const elsewhere = requests.filter((url) => !url.startsWith(server.url) && !url.startsWith('data:'));
  assert.deepEqual(elsewhere, [], 'requests outside 127.0.0.1');
});

// A fresh page with `script` typed into it, once the editor has taken every key.
async function pageAfter(script) {
  const page = await openPage(browser, server.url, requests);
  await typeScript(page, script);
  await settle(page);
  return page;
}

// Presses the key at `code` as a layout that types `key` there would.
async function pressLayoutKey(page, code, key, virtualKeyCode) {
  const session = await page.createCDPSession();
  for (const type of ['keyDown', 'keyUp']) {
    await session.send('Input.dispatchKeyEvent', {
      type, code, key, text: type === 'keyDown' ? key : undefined,
      windowsVirtualKeyCode: virtualKeyCode,
    });
  }
}

// The page's screen() and its canvas, compared with the headless screenshot of `script` (with
// the options `extra`).
async function assertSameScreen(page, script, name, extra = []) {
  const headless = runHeadless(script, fs.mkdtempSync(path.join(folder, `${name}-`)), extra);
  const want = pngRgb(headless.screenshot);
  const indexes = await page.evaluate(() => Array.from(window.quelm.screen()));
  assert.equal(indexes.length, kWidth * kHeight);
  const fromIndexes = indexes.map((index) => kEgaPalette[index]);
  assert.equal(firstDifference(fromIndexes, Array.from(want)), null, `${name}: screen()`);
  const canvas = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    return Array.from(screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data);
  });
  assert.equal(firstDifference(Array.from(rgbOf(canvas)), Array.from(want)), null,
               `${name}: the canvas`);
}

describe('the editor in the page', () => {
  test('is ready soon after navigation', async (t) => {
    const page = await openPage(browser, server.url, requests);
    const figures = await page.evaluate(() => window.quelm.figures());
    t.diagnostic(`ready ${figures.readyMs.toFixed(1)} ms after navigation`);
    await page.close();
  });

  // Typing in several fonts, cursor keys and deletion, the help page, the erase prompt, the
  // exit prompt refused, and keys only the key table knows (Ctrl, Shift+Tab).
  const scripts = {
    typing: '"HELLO, World 42!" F2 "Ab" Left Left Backspace F4 "xyz" Tab "Q" Shift+Tab Delete',
    fonts: 'F3 "BOLD" F5 "mini 7" F6 "mono" F1 "chic" Insert "i" Ctrl+Backspace Right Right',
    help: '"AB" F10',
    erase: '"AB" Home',
    exit_refused: '"AB" F9 n "C"',
  };
  for (const [name, script] of Object.entries(scripts)) {
    test(`keys give the headless screen: ${name}`, async (t) => {
      const page = await pageAfter(script);
      await assertSameScreen(page, script, name);
      const {keyTimings} = await page.evaluate(() => window.quelm.figures());
      const redraws = keyTimings.map((k) => k.handledMs + k.presentedMs).sort((a, b) => a - b);
      t.diagnostic(`${redraws.length} keystrokes: redraw median ` +
                   `${redraws[redraws.length >> 1].toFixed(2)} ms, slowest ` +
                   `${redraws[redraws.length - 1].toFixed(2)} ms`);
      await page.close();
    });
  }

  test('a key where the layout puts another character types that character', async () => {
    // A French layout: the key in the position of Q types "a"; the BIOS pair keeps Q's scan code.
    const page = await openPage(browser, server.url, requests);
    await pressLayoutKey(page, 'KeyQ', 'a', 65);
    await settle(page);
    await assertSameScreen(page, '0x10:0x61', 'layout');
    await page.close();
  });

  test('Ctrl+Z and Ctrl+Y undo and redo; paste types its text as one step; copy reads it back', async () => {
    const page = await pageAfter('F2 "Hi there" Ctrl+z');
    await assertSameScreen(page, 'F2 "Hi "', 'undo');
    await typeScript(page, 'Ctrl+y');
    await settle(page);
    await assertSameScreen(page, 'F2 "Hi there"', 'redo');
    // The page's paste event: its text typed at the cursor, a letter no font has as its base.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', ' caf\u00e9');
      document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data}));
    });
    await settle(page);
    await assertSameScreen(page, 'F2 "Hi there cafe"', 'paste');
    assert.match(await page.$eval('#note', (note) => note.textContent), /\u00e9 typed as e/);
    const copied = await page.evaluate(() => {
      const data = new DataTransfer();
      document.dispatchEvent(new ClipboardEvent('copy', {clipboardData: data}));
      return data.getData('text/plain');
    });
    assert.equal(copied, 'Hi there cafe');
    await typeScript(page, 'Ctrl+z');
    await settle(page);
    await assertSameScreen(page, 'F2 "Hi there"', 'paste undone');
    // A layout's key that types é types e on its own scan code (here the key of 2).
    await pressLayoutKey(page, 'Digit2', '\u00e9', 50);
    await settle(page);
    await assertSameScreen(page, 'F2 "Hi there" 0x03:0x65', 'base letter');
    await page.close();
  });

  test('F8 hands WebAudio the headless samples, block after block', async (t) => {
    const page = await newPage(browser, requests);
    // Note every buffer the page gives WebAudio, as 8-bit unsigned samples.
    await page.evaluateOnNewDocument(() => {
      window.handedToWebAudio = [];
      const copy = AudioBuffer.prototype.copyToChannel;
      AudioBuffer.prototype.copyToChannel = function(source, channel, start) {
        window.handedToWebAudio.push({rate: this.sampleRate,
                                      samples: Array.from(source, (v) => Math.round(v * 128 + 128))});
        return copy.call(this, source, channel, start);
      };
    });
    await page.goto(server.url);
    await page.evaluate(() => window.quelm.ready);
    const script = '"SIGN 1" F2 "xy" F8';
    await typeScript(page, script);
    await page.waitForFunction(() => window.handedToWebAudio.length > 0, {timeout: 10000});
    await settle(page);
    const want = wavSamples(runHeadless(script, fs.mkdtempSync(path.join(folder, 'f8-'))).wav);
    const played = await page.evaluate(() => Array.from(window.quelm.played()));
    assert.equal(firstDifference(played, Array.from(want)), null, 'played()');
    const handed = await page.evaluate(() => window.handedToWebAudio);
    assert.equal(handed.length, 12, 'one buffer a block');
    assert.ok(handed.every((buffer) => buffer.rate === 11025));
    assert.equal(firstDifference(handed.flatMap((b) => b.samples), Array.from(want)), null,
                 'what WebAudio was given');
    const figures = await page.evaluate(() => window.quelm.figures());
    assert.equal(figures.audioState, 'running');
    t.diagnostic(`AudioContext at ${figures.audioRateHz} Hz; ${want.length} samples; ` +
                 `longest gap between blocks ${(figures.longestGapS * 1000).toFixed(2)} ms`);
    await assertSameScreen(page, script, 'after F8');
    await page.close();
  });

  test('Esc aborts a transfer where it was pressed', async () => {
    const page = await openPage(browser, server.url, requests);
    await typeScript(page, '"ABORT" F8');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await typeScript(page, 'Esc');
    await settle(page);
    const played = await page.evaluate(() => Array.from(window.quelm.played()));
    const whole = wavSamples(runHeadless('"ABORT" F8', fs.mkdtempSync(path.join(folder, 'esc-'))).wav);
    assert.ok(played.length > 0 && played.length < whole.length / 2,
              `${played.length} of ${whole.length} samples played`);
    assert.equal(firstDifference(played, Array.from(whole.subarray(0, played.length))), null);
    // The screen after the abort does not depend on when it came.
    await assertSameScreen(page, '"ABORT" F8 @1 Esc', 'aborted');
    await page.close();
  });

  test('message() is the headless --save, and a reload keeps it', async () => {
    const script = 'F3 "KEPT" F5 " 12:30" Left Left';
    const run = fs.mkdtempSync(path.join(folder, 'save-'));
    const saved = path.join(run, 'saved.quelm');
    runHeadless(script, run, ['--save', saved]);
    const page = await pageAfter(script);
    assert.equal(await page.evaluate(() => window.quelm.message()), fs.readFileSync(saved, 'utf8'));
    await page.reload();
    await page.evaluate(() => window.quelm.ready);
    await settle(page);
    assert.equal(await page.evaluate(() => window.quelm.message()), fs.readFileSync(saved, 'utf8'));
    // The reloaded page shows what the headless editor shows when it loads the file.
    await assertSameScreen(page, '', 'reloaded', ['--load', saved]);
    // Erasing the message is kept too: the next page starts blank.
    await typeScript(page, 'Home y');
    await settle(page);
    await page.reload();
    await page.evaluate(() => window.quelm.ready);
    await settle(page);
    await assertSameScreen(page, '', 'blank after erase');
    await page.close();
  });

  test('load(text) puts a message file in as the headless --load does, or names the fault', async () => {
    const run = fs.mkdtempSync(path.join(folder, 'file-'));
    const file = path.join(run, 'm.quelm');
    runHeadless('F2 "FROM A FILE" F4 "42"', run, ['--save', file]);
    const text = fs.readFileSync(file, 'utf8');
    const page = await openPage(browser, server.url, requests);
    await page.evaluate((t) => window.quelm.load(t), text);
    await settle(page);
    await assertSameScreen(page, '', 'loaded', ['--load', file]);
    assert.equal(await page.evaluate(() => window.quelm.message()), text);
    const fault = await page.evaluate(
        (t) => window.quelm.load(t).then(() => 'loaded', (error) => error.message),
        text.replace('font 4', 'font 9'));
    assert.match(fault, /^2:6: expected 'font N'/);
    assert.equal(await page.evaluate(() => window.quelm.message()), text, 'nothing half loaded');
    await page.close();
  });

  test('Open reads a message file and Save writes it back', async () => {
    const run = fs.mkdtempSync(path.join(folder, 'open-'));
    const file = path.join(run, 'sign.quelm');
    runHeadless('F6 "OPEN ME"', run, ['--save', file]);
    const page = await openPage(browser, server.url, requests);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open')]);
    await chooser.accept([file]);
    await page.waitForFunction(() => document.getElementById('note').textContent.startsWith('Opened'));
    await settle(page);
    await assertSameScreen(page, '', 'opened', ['--load', file]);
    const downloads = fs.mkdtempSync(path.join(folder, 'downloads-'));
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id,
    });
    await typeScript(page, '"!"');
    await settle(page);
    await page.click('#save');
    const saved = path.join(downloads, 'sign.quelm');
    for (let tries = 0; !fs.existsSync(saved) && tries < 100; ++tries)
      await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(fs.readFileSync(saved, 'utf8'), await page.evaluate(() => window.quelm.message()));
    assert.notEqual(fs.readFileSync(saved, 'utf8'), fs.readFileSync(file, 'utf8'));
    await page.close();
  });

  test('a refused key rings the bell as a short tone, once the first key allowed sound', async () => {
    const page = await newPage(browser, requests);
    await page.evaluateOnNewDocument(() => {
      window.tones = [];
      const start = OscillatorNode.prototype.start;
      OscillatorNode.prototype.start = function(when) {
        window.tones.push(this.frequency.value);
        return start.call(this, when);
      };
    });
    await page.goto(server.url);
    await page.evaluate(() => window.quelm.ready);
    assert.match(await page.$eval('#note', (n) => n.textContent), /first key or tap/);
    await typeScript(page, 'Left "A" Left Left');  // the first and the last are refused
    await settle(page);
    assert.equal((await page.evaluate(() => window.tones)).length, 2);
    assert.doesNotMatch(await page.$eval('#note', (n) => n.textContent), /first key or tap/);
    await page.close();
  });
});

