// The Receive panel given a recording whose block 4 is doubtful (tests/decode/fixtures/: its
// checksum holds, but the recording does not tell its frame from another the checksum passes):
// the screen is shown as read, framed in amber, and not counted good, as quelm-decode says.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {PNG} from 'pngjs';

import {firstDifference, launchChromium, openPage, quelmBinary, root, servePage, temporaryFolder}
  from './support.mjs';

const kRecording = path.join(root, 'tests/decode/fixtures/doubtful_block_4.wav');
const decoder = path.join(path.dirname(quelmBinary), 'quelm-decode');
let server, browser, folder;

before(async () => {
  folder = temporaryFolder('doubtful');
  server = await servePage();
  browser = await launchChromium(['--use-fake-ui-for-media-stream',
                                  '--use-fake-device-for-media-stream',
                                  `--use-file-for-fake-audio-capture=${kRecording}`]);
});

after(async () => {
  await browser?.close();
  server?.stop();
  if (folder) fs.rmSync(folder, {recursive: true, force: true});
});

// The canvas `id` as RGBA.
async function canvasPixels(page, id) {
  return page.evaluate((id) => {
    const canvas = document.getElementById(id);
    return {width: canvas.width, height: canvas.height,
            rgba: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data)};
  }, id);
}

test('a doubtful block is shown as doubtful, framed in amber, and not counted good', async (t) => {
  const page = await openPage(browser, server.url);
  await page.click('#receive');
  // The fake microphone plays the file over and over: once every block has come, screen 4 has
  // come only as a doubtful block.
  await page.waitForFunction(() => {
    const blocks = window.quelm.received();
    return new Set(blocks.map((b) => b.index)).size === 12 && blocks.at(-1).index === 11;
  }, {polling: 200, timeout: 90000});
  const received = await page.evaluate(() => window.quelm.received());
  const good = new Set(received.filter((b) => b.status === 'ok').map((b) => b.index));
  assert.deepEqual([...good].sort((a, b) => a - b), [0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11]);
  const four = received.filter((b) => b.index === 4);
  assert.ok(four.length >= 1 && four.every((b) => b.status === 'doubtful' && b.checksum_ok),
            JSON.stringify(four.map((b) => b.status)));
  // Its columns as quelm-decode reads them from the file, and so are the others'.
  const decode = spawnSync(decoder, ['--json', kRecording], {encoding: 'utf8'});
  assert.equal(decode.status, 1, decode.stderr);
  const fromFile = JSON.parse(decode.stdout).blocks;
  for (const block of fromFile) {
    const heard = received.find((b) => b.index === block.index);
    assert.equal(heard.status, block.status, `block ${block.index}`);
    assert.deepEqual(heard.columns, block.columns, `block ${block.index}`);
  }
  // Still listening, and saying which screen is doubtful and what that means.
  assert.equal(await page.$eval('#receive', (b) => b.textContent), 'Stop');
  assert.equal(await page.$eval('#receive-status', (s) => s.textContent),
               '11 of 12 screens received, screen 4 doubtful (framed in amber). Listening…');
  assert.match(await page.$eval('#sign-legend', (p) => p.hidden ? '' : p.textContent),
               /^Framed in amber: screen 4, doubtful\. Its checksum holds, but the recording does not rule out another frame/);
  // Stopped, the reason the reception is incomplete.
  await page.click('#receive');
  const status = await page.$eval('#receive-status', (s) => s.textContent);
  assert.match(status, /^11 of 12 screens received, screen 4 doubtful .*\. Stopped\.$/);
  const figures = await page.$eval('#receive-figures', (p) => p.textContent);
  assert.match(figures, /\nWhy: block 4 is doubtful: the checksum holds/, figures);
  // The sign as quelm-decode --sign-picture draws it from the file: screen 4's dots as read,
  // framed in amber.
  const picture = path.join(folder, 'sign.png');
  const drawn = spawnSync(decoder, ['--sign-picture', picture, kRecording], {encoding: 'utf8'});
  assert.equal(drawn.status, 1, drawn.stderr);
  const want = PNG.sync.read(fs.readFileSync(picture));
  const shown = await canvasPixels(page, 'sign');
  assert.deepEqual([shown.width, shown.height], [want.width, want.height]);
  assert.equal(firstDifference(shown.rgba, Array.from(want.data)), null, 'the sign picture');
  // In the signal's picture, block 4's span is amber (doubtful) and the others green, as in
  // quelm-decode --plot's.
  const plotted = path.join(folder, 'plot.png');
  assert.equal(spawnSync(decoder, ['--plot', plotted, kRecording]).status, 1);
  const runs = ({width, rgba}, [r, g, b]) => {
    const kBandRow = 26;  // between the index and the SNR written on each span
    let count = 0;
    for (let x = 0, before = false; x < width; ++x) {
      const at = (kBandRow * width + x) * 4;
      const inside = rgba[at] === r && rgba[at + 1] === g && rgba[at + 2] === b;
      if (inside && !before) ++count;
      before = inside;
    }
    return count;
  };
  const kGreen = [0x2F, 0xA8, 0x4F], kAmber = [0xE3, 0xA2, 0x1A];
  const filePng = PNG.sync.read(fs.readFileSync(plotted));
  const filePlot = {width: filePng.width, rgba: filePng.data};
  assert.deepEqual([runs(filePlot, kGreen), runs(filePlot, kAmber)], [11, 1], 'the file\'s plot');
  const panelPlot = await canvasPixels(page, 'plot');
  assert.ok(runs(panelPlot, kGreen) >= 11 && runs(panelPlot, kAmber) >= 1, 'the panel\'s plot');
  const screenshot = path.join(process.env.QUELM_WEB_SCREENSHOTS || folder, 'receive-doubtful.png');
  await page.screenshot({path: screenshot, fullPage: true});
  t.diagnostic(`the page: ${screenshot}`);
  await page.close();
});
