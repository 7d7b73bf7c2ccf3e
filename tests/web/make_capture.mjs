// Makes the receiver's Chromium capture fixture: the editor's WAV of the receiver tests' key
// script fed to Chromium's fake microphone, the samples the Receive panel was handed recorded
// as they came, and kept as Ogg Vorbis in tests/decode/captures/.
// Usage: node tests/web/make_capture.mjs   (after tests/web/run has built the page; needs sox)
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {launchChromium, openPage, root, runHeadless, servePage, temporaryFolder} from './support.mjs';

const kScript = 'F1 "QUELM A1" F2 "Font 2" F3 "three3" F4 "FOUR 4" F5 "Five?5" F6 "six 6"\nF8\n';

// 16-bit mono PCM WAV of float samples.
function wav(samples, rate) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((s, i) => data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, s)) * 32767), 2 * i));
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

const folder = temporaryFolder('capture');
const sent = runHeadless(kScript, folder).wav;
const server = await servePage();
const browser = await launchChromium(['--use-fake-ui-for-media-stream',
                                      '--use-fake-device-for-media-stream',
                                      `--use-file-for-fake-audio-capture=${sent}`]);
try {
  const page = await openPage(browser, server.url);
  // Every chunk the capture worklet posts, kept as well as handed to the page.
  await page.evaluate(() => {
    window.heard = [];
    const Node = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Node {
      constructor(...args) {
        super(...args);
        window.heardRate = args[0].sampleRate;
        this.port.addEventListener('message', (event) => window.heard.push(Array.from(event.data)));
      }
    };
  });
  await page.click('#receive');
  await page.waitForFunction(
      () => new Set(window.quelm.received().filter((b) => b.checksum_ok).map((b) => b.index)).size === 12,
      {polling: 200, timeout: 90000});
  const {samples, rate} = await page.evaluate(() => ({samples: window.heard.flat(), rate: window.heardRate}));
  const raw = path.join(folder, 'heard.wav');
  fs.writeFileSync(raw, wav(samples, rate));
  const out = path.join(root, 'tests/decode/captures', `chromium_${rate}.ogg`);
  const sox = spawnSync('sox', ['-R', raw, '-C', '0', out], {encoding: 'utf8'});
  if (sox.status !== 0) throw new Error(sox.stderr);
  console.log(`${out}: ${samples.length} samples at ${rate} Hz`);
} finally {
  await browser.close();
  server.stop();
  fs.rmSync(folder, {recursive: true, force: true});
}
