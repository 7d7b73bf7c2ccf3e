// Pictures in the page, in the real Chromium, against the headless editor: Open, Shift+Open, a
// dropped file and a pasted image give the screen and the message that --load and --insert give.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {before, describe, test} from 'node:test';

import {PNG} from 'pngjs';

import {
  fileChooserAfter, firstDifference, kEgaPalette, openPage, pngRgb, runHeadless, servedPageFixture,
  settle,
} from './support.mjs';

const fixture = servedPageFixture('picture');
let folder, logo, wide, text;

// A `width` x 7 RGBA PNG, light figure on a dark ground: a frame with a diagonal in it.
function logoPng(width) {
  const png = new PNG({width, height: 7});
  for (let y = 0; y < 7; ++y) {
    for (let x = 0; x < width; ++x) {
      const lit = y === 0 || y === 6 || x === 0 || x === width - 1 || x === y * 3;
      png.data.set(lit ? [250, 240, 60, 255] : [20, 0, 40, 255], 4 * (y * width + x));
    }
  }
  return PNG.sync.write(png);
}

before(() => {
  folder = fixture.folder;
  logo = path.join(folder, 'logo.png');
  fs.writeFileSync(logo, logoPng(20));
  wide = path.join(folder, 'wide.png');
  fs.writeFileSync(wide, logoPng(300));
  text = path.join(folder, 'text.quelm');
  runHeadless('F2 "AB" Left', folder, ['--save', text]);
});

// The page's screen and message against the headless run with `extra` options.
async function assertLikeHeadless(page, name, extra) {
  const run = fs.mkdtempSync(path.join(folder, `${name}-`));
  const saved = path.join(run, 'saved.quelm');
  const headless = runHeadless('', run, [...extra, '--save', saved]);
  const indexes = await page.evaluate(() => Array.from(window.quelm.screen()));
  assert.equal(firstDifference(indexes.map((i) => kEgaPalette[i]), Array.from(pngRgb(headless.screenshot))),
               null, `${name}: screen`);
  assert.equal(await page.evaluate(() => window.quelm.message()), fs.readFileSync(saved, 'utf8'),
               `${name}: message`);
}

async function openWith(page, file, shift) {
  const chooser = await fileChooserAfter(page, async () => {
    if (shift) await page.keyboard.down('Shift');
    try {
      await page.click('#open');
    } finally {
      if (shift) await page.keyboard.up('Shift');
    }
  });
  await chooser.accept([file]);
}

async function noteStarting(page, start) {
  await page.waitForFunction((s) => document.getElementById('note').textContent.startsWith(s),
                             {timeout: 20000}, start);
  await settle(page);
  return page.$eval('#note', (note) => note.textContent);
}

// Hands the page `file`'s bytes as a File in a drop (with Shift held, or not) or a paste.
async function hand(page, file, how) {
  const bytes = Array.from(fs.readFileSync(file));
  await page.evaluate((bytes, name, how) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], name, {type: 'image/png'}));
    const event = how === 'paste'
        ? new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true})
        : new DragEvent('drop', {dataTransfer: data, shiftKey: how === 'shift-drop', bubbles: true,
                                 cancelable: true});
    document.getElementById('screen').dispatchEvent(event);
  }, bytes, path.basename(file), how);
}

describe('pictures in the page', () => {
  test('Open loads a picture as --load does; Shift+Open puts it in as --insert does', async () => {
    const page = await openPage(fixture.browser, fixture.server.url, fixture.requests);
    await openWith(page, logo, false);
    assert.equal(await noteStarting(page, 'Opened'), 'Opened logo.png.');
    await assertLikeHeadless(page, 'open', ['--load', logo]);

    await page.evaluate((t) => window.quelm.load(t), fs.readFileSync(text, 'utf8'));
    await settle(page);
    await openWith(page, logo, true);
    await noteStarting(page, 'Put logo.png in');
    await assertLikeHeadless(page, 'shift-open', ['--load', text, '--insert', logo]);

    // Too wide: the note says its size, and the message stays as it was.
    const before = await page.evaluate(() => window.quelm.message());
    await openWith(page, wide, false);
    assert.match(await noteStarting(page, 'wide.png'), /300 x 7 pixels, too wide/);
    assert.equal(await page.evaluate(() => window.quelm.message()), before);
    await page.close();
  });

  test('a dropped picture loads, with Shift it goes in at the cursor, and a pasted one too', async () => {
    const page = await openPage(fixture.browser, fixture.server.url, fixture.requests);
    await hand(page, logo, 'drop');
    await noteStarting(page, 'Opened');
    await assertLikeHeadless(page, 'drop', ['--load', logo]);

    await hand(page, logo, 'shift-drop');
    await noteStarting(page, 'Put logo.png in');
    await assertLikeHeadless(page, 'shift-drop', ['--load', logo, '--insert', logo]);

    await page.evaluate((t) => window.quelm.load(t), fs.readFileSync(text, 'utf8'));
    await settle(page);
    await hand(page, logo, 'paste');
    await noteStarting(page, 'Put logo.png in');
    await assertLikeHeadless(page, 'paste', ['--load', text, '--insert', logo]);
    await page.close();
  });
});
