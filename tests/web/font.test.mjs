// BDF fonts in the page, in the real Chromium, against the headless editor: Open of a BDF font
// asks for the text and puts it in at the cursor as --insert-text with --font-file does; a
// character the font lacks is named in the note, a bad font is refused with its line.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {before, describe, test} from 'node:test';

import {
  fileChooserAfter, firstDifference, kEgaPalette, openPage, pngRgb, quelmBinary, runHeadless,
  servedPageFixture, settle,
} from './support.mjs';

const fixture = servedPageFixture('font');
const kText = 'Open 9-5 \u20ac';  // the euro sign is in no editor font
let folder, boldo, cut, text;

before(() => {
  folder = fixture.folder;
  boldo = path.join(folder, 'boldo.bdf');
  const exported = spawnSync(quelmBinary, ['--export-font', '3', boldo], {encoding: 'utf8'});
  if (exported.status !== 0) throw new Error(`quelm --export-font failed: ${exported.stderr}`);
  const bdf = fs.readFileSync(boldo, 'utf8');
  cut = path.join(folder, 'cut.bdf');
  fs.writeFileSync(cut, bdf.slice(0, bdf.indexOf('ENDCHAR', 2000)));
  text = path.join(folder, 'text.quelm');
  runHeadless('F2 "AB" Left', folder, ['--save', text]);
});

// Open of `file`, answering the page's question for the text with `answer`.
async function openFont(page, file, answer) {
  const asked = new Promise((resolve) => {
    page.once('dialog', async (dialog) => {
      resolve(dialog.message());
      await dialog.accept(answer);
    });
  });
  const chooser = await fileChooserAfter(page, () => page.click('#open'));
  await chooser.accept([file]);
  return asked;
}

async function noteStarting(page, start) {
  await page.waitForFunction((s) => document.getElementById('note').textContent.startsWith(s),
                             {timeout: 20000}, start);
  await settle(page);
  return page.$eval('#note', (note) => note.textContent);
}

describe('BDF fonts in the page', () => {
  test('Open of a BDF font puts the text in at the cursor as --insert-text does', async () => {
    const page = await openPage(fixture.browser, fixture.server.url, fixture.requests);
    await page.evaluate((t) => window.quelm.load(t), fs.readFileSync(text, 'utf8'));
    await settle(page);
    assert.match(await openFont(page, boldo, kText), /Text to draw in boldo\.bdf/);
    const note = await noteStarting(page, 'Put the text in boldo.bdf in at the cursor.');
    assert.match(note, /'boldo\.bdf' has no glyph for \u20ac \(U\+20AC\): drawn as a box/);

    const run = fs.mkdtempSync(path.join(folder, 'open-'));
    const saved = path.join(run, 'saved.quelm');
    const headless = runHeadless('', run, ['--load', text, '--insert-text', kText, '--font-file',
                                           boldo, '--save', saved]);
    const indexes = await page.evaluate(() => Array.from(window.quelm.screen()));
    assert.equal(firstDifference(indexes.map((i) => kEgaPalette[i]),
                                 Array.from(pngRgb(headless.screenshot))), null, 'screen');
    assert.equal(await page.evaluate(() => window.quelm.message()), fs.readFileSync(saved, 'utf8'));

    // A font cut short: refused with its line, the message as it was.
    const before = await page.evaluate(() => window.quelm.message());
    await openFont(page, cut, 'x');
    assert.match(await noteStarting(page, "'cut.bdf': line"), /the file ends before/);
    assert.equal(await page.evaluate(() => window.quelm.message()), before);
    await page.close();
  });
});
