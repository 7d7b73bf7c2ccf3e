// The page served by the sign service (quelmd --web) in the real Chromium: it shows "Send to
// sign" beside F8 and the Library panel; Send to sign queues the editor's message, whose
// progress comes back over /events and whose transfer into the service's WAV folder is the
// headless editor's own; the Library panel saves, opens and plays named messages.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launchChromium, openPage, root, runHeadless, settle, temporaryFolder, typeScript} from './support.mjs';

const quelmd = process.env.QUELMD_BINARY || path.join(root, 'build/quelmd');

// quelmd serving the built page, with a WAV folder; resolves with its URL.
async function startService(folder) {
  fs.mkdirSync(path.join(folder, 'wav'));
  const child = spawn(quelmd, ['--state-dir', path.join(folder, 'state'), '--wav-folder',
                               path.join(folder, 'wav'), '--web', path.join(root, 'build-web'),
                               '--port', '0'], {stdio: ['ignore', 'pipe', 'pipe']});
  let printed = '';
  child.stdout.on('data', (data) => { printed += data; });
  child.stderr.on('data', (data) => { printed += data; });
  for (let tries = 0; ; ++tries) {
    const match = printed.match(/listening on (http:\/\/\S+)\//);
    if (match) return {url: match[1], stop: () => child.kill('SIGTERM'), printed: () => printed};
    if (child.exitCode !== null || tries > 100) throw new Error(`quelmd did not start:\n${printed}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

let folder, service, browser;
before(async () => {
  folder = temporaryFolder('sign');
  service = await startService(folder);
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  service?.stop();
  fs.rmSync(folder, {recursive: true, force: true});
});

const stateText = (page) => page.$eval('#sign-state', (e) => e.textContent);

describe('served by the sign service', () => {
  test('Send to sign plays the message through the service, its progress told over /events', async () => {
    const page = await openPage(browser, `${service.url}/`);
    await page.waitForSelector('#send-to-sign:not([hidden])');
    assert.equal(await page.$eval('#sign-panel', (e) => e.hidden), false);
    assert.equal(await page.$eval('#sign-insecure', (e) => e.hidden), true);  // 127.0.0.1 is secure
    await page.waitForFunction(() => document.getElementById('sign-state').textContent === 'ready');
    await typeScript(page, 'F2 "OPEN"');
    await settle(page);
    await page.click('#send-to-sign');
    await page.waitForFunction(() => /sent whole/.test(document.getElementById('sign-state').textContent),
                               {timeout: 30000});
    assert.match(await stateText(page), /^play 1 sent whole$/);
    const queue = await (await fetch(`${service.url}/queue`)).json();
    assert.equal(queue.length, 1);
    assert.equal(queue[0].state, 'sent');
    const want = runHeadless('F2 "OPEN" F8', fs.mkdtempSync(path.join(folder, 'headless-')));
    assert.ok(fs.readFileSync(queue[0].outcome.wav).equals(fs.readFileSync(want.wav)),
              'the service played what the headless editor sends');
  });

  test('the Library panel saves, opens and plays named messages', async () => {
    const page = await openPage(browser, `${service.url}/`);
    await page.waitForFunction(() => document.getElementById('sign-state').textContent === 'ready');
    await typeScript(page, 'F3 "CLOSED"');
    await settle(page);
    await page.type('#sign-name', 'CLOSED');
    await page.click('#sign-store');
    await page.waitForFunction(() => /saved CLOSED/.test(document.getElementById('sign-state').textContent));
    const item = await (await fetch(`${service.url}/library/CLOSED`)).json();
    assert.equal(item.message, await page.evaluate(() => window.quelm.message()));
    // A bad name is refused with the service's words, and nothing is stored.
    await page.$eval('#sign-name', (e) => { e.value = '../x'; });
    await page.click('#sign-store');
    await page.waitForFunction(() => /name/.test(document.getElementById('sign-state').textContent));
    assert.equal((await (await fetch(`${service.url}/library`)).json()).length, 1);

    const other = await openPage(browser, `${service.url}/`);
    await other.waitForFunction(() => document.getElementById('sign-library').options.length === 1);
    await other.click('#sign-pick');
    await other.waitForFunction(() => /opened CLOSED/.test(document.getElementById('sign-state').textContent));
    await settle(other);
    assert.equal(await other.evaluate(() => window.quelm.message()), item.message);
    await other.click('#sign-play');
    await other.waitForFunction(() => /sent whole/.test(document.getElementById('sign-state').textContent),
                                {timeout: 30000});
  });
});
