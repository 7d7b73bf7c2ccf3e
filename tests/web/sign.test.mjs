// The page served by the sign service (quelmd --web) in the real Chromium: it shows "Send to
// sign" beside F8 and the Library panel; Send to sign queues the editor's message, whose
// progress comes back over /events and whose transfer into the service's WAV folder is the
// headless editor's own; the Library panel saves, opens and plays named messages. Bound to an
// address beyond the loopback, the page asks for the service's token once and keeps it.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  launchChromium, openPage, quelmBinary, root, runHeadless, settle, temporaryFolder, typeScript,
} from './support.mjs';

// quelmd: $QUELMD_BINARY, or the one beside the headless editor the tests compare with.
const quelmd = process.env.QUELMD_BINARY || path.join(path.dirname(quelmBinary), 'quelmd');

// quelmd serving the built page, with a WAV folder and `extra` options; resolves with its URL.
async function startService(folder, extra = []) {
  fs.mkdirSync(path.join(folder, 'wav'));
  const child = spawn(quelmd, ['--state-dir', path.join(folder, 'state'), '--wav-folder',
                               path.join(folder, 'wav'), '--web', path.join(root, 'build-web'),
                               '--port', '0', ...extra], {stdio: ['ignore', 'pipe', 'pipe']});
  let printed = '';
  child.stdout.on('data', (data) => { printed += data; });
  child.stderr.on('data', (data) => { printed += data; });
  for (let tries = 0; ; ++tries) {
    const match = printed.match(/listening on (https?:\/\/\S+)\//);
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

// Presses a button of the page (as its click handler sees a click; a pointer's click can miss
// while the layout still moves).
const press = (page, id) => page.$eval(id, (button) => button.click());

// Waits until the panel's state matches `pattern`; a failure says what it shows.
async function untilState(page, pattern, timeout = 30000) {
  try {
    await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('sign-state').textContent),
                               {timeout}, pattern.source);
  } catch (error) {
    throw new Error(`the sign panel says "${await stateText(page)}", not ${pattern}: ${error.message}`);
  }
}

describe('served by the sign service', () => {
  test('Send to sign plays the message through the service, its progress told over /events', async () => {
    const page = await openPage(browser, `${service.url}/`);
    await page.waitForSelector('#send-to-sign:not([hidden])');
    assert.equal(await page.$eval('#sign-panel', (e) => e.hidden), false);
    assert.equal(await page.$eval('#sign-insecure', (e) => e.hidden), true);  // 127.0.0.1 is secure
    await page.waitForFunction(() => document.getElementById('sign-state').textContent === 'ready');
    await typeScript(page, 'F2 "OPEN"');
    await settle(page);
    await press(page, '#send-to-sign');
    await untilState(page, /sent whole/);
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
    assert.equal(await page.$eval('#sign-name', (e) => e.value), 'CLOSED');
    await press(page, '#sign-store');
    await untilState(page, /saved CLOSED/);
    const item = await (await fetch(`${service.url}/library/CLOSED`)).json();
    assert.equal(item.message, await page.evaluate(() => window.quelm.message()));
    // A bad name is refused with the service's words, and nothing is stored.
    await page.$eval('#sign-name', (e) => { e.value = '../x'; });
    await press(page, '#sign-store');
    await untilState(page, /name/);
    assert.equal((await (await fetch(`${service.url}/library`)).json()).length, 1);

    const other = await openPage(browser, `${service.url}/`);
    await other.waitForFunction(() => document.getElementById('sign-library').options.length === 1);
    await press(other, '#sign-pick');
    await untilState(other, /opened CLOSED/);
    await settle(other);
    assert.equal(await other.evaluate(() => window.quelm.message()), item.message);
    await press(other, '#sign-play');
    await untilState(other, /sent whole/);
  });
});

// An IPv4 address of this machine beyond the loopback, or undefined.
function otherAddress() {
  for (const list of Object.values(os.networkInterfaces()))
    for (const a of list) if (a.family === 'IPv4' && !a.internal) return a.address;
  return undefined;
}

describe('served by the sign service to another machine', () => {
  const address = otherAddress();
  let away, awayFolder;
  before(async () => {
    if (!address) return;
    awayFolder = temporaryFolder('sign-away');
    away = await startService(awayFolder, ['--bind', address]);
  });
  after(() => {
    away?.stop();
    if (awayFolder) fs.rmSync(awayFolder, {recursive: true, force: true});
  });

  test('the page asks for the token once, keeps it, and Send to sign then plays', async (t) => {
    if (!address) return t.skip('this machine has no IPv4 address beyond the loopback');
    const page = await openPage(browser, `${away.url}/`);
    await page.waitForSelector('#send-to-sign:not([hidden])');
    assert.equal(await page.$eval('#sign-insecure', (e) => e.hidden), false);  // plain HTTP away
    await page.waitForSelector('#sign-token-row:not([hidden])');
    const secret = fs.readFileSync(path.join(awayFolder, 'state', 'token'), 'utf8').trim();
    // A wrong token is refused and asked for again.
    await page.type('#sign-token', 'not-the-token');
    await press(page, '#sign-token-keep');
    await untilState(page, /the token is wrong/);
    assert.equal(await page.$eval('#sign-token-row', (e) => e.hidden), false);
    await page.$eval('#sign-token', (e) => { e.value = ''; });
    await page.type('#sign-token', secret);
    await press(page, '#sign-token-keep');
    await untilState(page, /^ready$/);
    assert.equal(await page.$eval('#sign-token-row', (e) => e.hidden), true);
    assert.equal(await page.evaluate(() => localStorage.getItem('quelm-sign-token')), secret);

    // Kept: the page loaded again asks for nothing and plays.
    const later = page;
    await later.reload({waitUntil: 'load'});
    await untilState(later, /^ready$/);
    assert.equal(await later.$eval('#sign-token-row', (e) => e.hidden), true);
    await typeScript(later, 'F2 "AWAY"');
    await settle(later);
    await press(later, '#send-to-sign');
    await untilState(later, /sent whole/);
    const queue = await (await fetch(`${away.url}/queue`, {headers: {Authorization: `Bearer ${secret}`}})).json();
    assert.equal(queue.length, 1);
    assert.equal(queue[0].state, 'sent');
    const want = runHeadless('F2 "AWAY" F8', fs.mkdtempSync(path.join(awayFolder, 'headless-')));
    assert.ok(fs.readFileSync(queue[0].outcome.wav).equals(fs.readFileSync(want.wav)),
              'the service played what the headless editor sends');
  });
});
