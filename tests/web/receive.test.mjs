// The Receive panel in the real Chromium: its fake microphone plays a WAV the headless editor
// sent, and the page decodes every block as quelm-decode does.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {PNG} from 'pngjs';

import {
  firstDifference, launchChromium, openPage, quelmBinary, runHeadless, servePage, temporaryFolder,
} from './support.mjs';

const kScript = 'F3 "HEARD" F1 " over the air" F5 " 42"';
let server, browser, folder, sent;
const requests = [];

before(async () => {
  folder = temporaryFolder('receive');
  sent = runHeadless(`${kScript} F8`, folder).wav;
  server = await servePage();
  browser = await launchChromium(['--use-fake-ui-for-media-stream',
                                  '--use-fake-device-for-media-stream',
                                  `--use-file-for-fake-audio-capture=${sent}`]);
});

after(async () => {
  await browser?.close();
  server?.stop();
  if (folder) fs.rmSync(folder, {recursive: true, force: true});
  const elsewhere = requests.filter((url) => !url.startsWith(server.url) && !url.startsWith('data:') &&
                                             !url.startsWith('blob:'));
  assert.deepEqual(elsewhere, [], 'requests outside 127.0.0.1');
});

test('the fake microphone, fed a headless WAV, gives all twelve blocks good', async (t) => {
  const page = await openPage(browser, server.url, requests);
  const started = Date.now();
  await page.click('#receive');
  await page.waitForFunction(
      () => new Set(window.quelm.received().filter((b) => b.checksum_ok).map((b) => b.index)).size === 12,
      {polling: 200, timeout: 90000});
  t.diagnostic(`all twelve blocks in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  const received = await page.evaluate(() => window.quelm.received());
  // The same screens as quelm-decode reads from the file itself.
  const decode = spawnSync(path.join(path.dirname(quelmBinary), 'quelm-decode'), ['--json', sent],
                           {encoding: 'utf8'});
  assert.equal(decode.status, 0, decode.stderr);
  const fromFile = JSON.parse(decode.stdout).blocks;
  for (let index = 0; index < 12; ++index) {
    const heard = received.find((b) => b.index === index && b.checksum_ok);
    const read = fromFile.find((b) => b.index === index);
    assert.deepEqual(heard.columns, read.columns, `block ${index}`);
    assert.equal(heard.control, read.control);
  }
  // The panel draws the sign as quelm-decode --sign-picture draws it from the file.
  const picture = path.join(folder, 'sign.png');
  const drawn = spawnSync(path.join(path.dirname(quelmBinary), 'quelm-decode'),
                          ['--sign-picture', picture, sent], {encoding: 'utf8'});
  assert.equal(drawn.status, 0, drawn.stderr);
  const want = PNG.sync.read(fs.readFileSync(picture));
  const shown = await page.evaluate(() => {
    const sign = document.getElementById('sign');
    return {width: sign.width, height: sign.height,
            rgba: Array.from(sign.getContext('2d').getImageData(0, 0, sign.width, sign.height).data)};
  });
  assert.deepEqual([shown.width, shown.height], [want.width, want.height]);
  assert.equal(firstDifference(shown.rgba, Array.from(want.data)), null, 'the sign picture');
  // And the signal as quelm-decode --plot draws it: twelve good (green) spans along the band of
  // the blocks, one a block, as in the plot of the file itself.
  const plotted = path.join(folder, 'plot.png');
  const plot = spawnSync(path.join(path.dirname(quelmBinary), 'quelm-decode'),
                         ['--plot', plotted, sent], {encoding: 'utf8'});
  assert.equal(plot.status, 0, plot.stderr);
  const fromFilePlot = PNG.sync.read(fs.readFileSync(plotted));
  const panelPlot = await page.evaluate(() => {
    const canvas = document.getElementById('plot');
    return {width: canvas.width, height: canvas.height,
            rgba: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data)};
  });
  assert.equal(panelPlot.height, fromFilePlot.height);
  const greenRuns = (rgba, width, y) => {
    let runs = 0;
    for (let x = 0; x < width; ++x) {
      const at = (y * width + x) * 4;
      const green = rgba[at] === 0x2F && rgba[at + 1] === 0xA8 && rgba[at + 2] === 0x4F;
      const before = x > 0 && rgba[at - 4] === 0x2F && rgba[at - 3] === 0xA8 && rgba[at - 2] === 0x4F;
      if (green && !before) ++runs;
    }
    return runs;
  };
  const kBandRow = 26;  // between the index and the SNR written on each span
  assert.equal(greenRuns(Array.from(fromFilePlot.data), fromFilePlot.width, kBandRow), 12);
  assert.equal(greenRuns(panelPlot.rgba, panelPlot.width, kBandRow), 12, 'the panel\'s plot');
  // It stops by itself with every screen in, and says so.
  assert.equal(await page.$eval('#receive', (b) => b.textContent), 'Receive');
  assert.match(await page.$eval('#receive-status', (s) => s.textContent), /^12 of 12 screens/);
  // The microphone was opened raw: no echo cancellation, noise suppression or gain control.
  const settings = await page.evaluate(() => window.quelm.microphone());
  assert.equal(settings.echoCancellation, false);
  assert.equal(settings.noiseSuppression, false);
  assert.equal(settings.autoGainControl, false);
  // The receiver's figures, as quelm-decode reports them, within what the path may change.
  const reception = await page.evaluate(() => window.quelm.reception());
  const signal = JSON.parse(decode.stdout).signal;
  assert.ok(Math.abs(reception.signal.low_hz - signal.low_hz) < 3, JSON.stringify(reception.signal));
  assert.ok(Math.abs(reception.signal.high_hz - signal.high_hz) < 5);
  assert.ok(Math.abs(reception.signal.timing_error_pct) < 0.5);
  assert.match(await page.$eval('#receive-figures', (p) => p.textContent),
               /^Block 11: -?\d+\.\d dBFS, tones \d+\.\d and \d+\.\d Hz, timing [+-]\d\.\d\d %, SNR \d+ dB, leader heard\.\nAll blocks: /);
  // On a phone the same picture in four lines of three screens, large enough to read.
  await page.setViewport({width: 390, height: 844});  // (a change of touch would reload it)
  const lines = await page.evaluate(() => {
    const sign = document.getElementById('sign'), lines = document.getElementById('sign-lines');
    const quarter = sign.width / 4;
    const same = [0, 1, 2, 3].every((line) => {
      const a = sign.getContext('2d').getImageData(line * quarter, 0, quarter, sign.height).data;
      const b = lines.getContext('2d').getImageData(0, line * sign.height, quarter, sign.height).data;
      return a.every((value, i) => value === b[i]);
    });
    return {same, shown: getComputedStyle(lines).display !== 'none' && getComputedStyle(sign).display === 'none',
            width: lines.getBoundingClientRect().width, dotPitch: lines.getBoundingClientRect().width / quarter * 6};
  });
  assert.ok(lines.same && lines.shown && lines.dotPitch >= 4, JSON.stringify(lines));
  t.diagnostic(`the received sign on a 390 px phone: ${lines.width.toFixed(0)} px wide, an LED every ` +
               `${lines.dotPitch.toFixed(1)} px`);
  await page.close();
});
