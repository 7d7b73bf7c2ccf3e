// The page served to another machine: `scripts/web --lan` listens beyond the loopback and says
// what to type on the phone and what plain HTTP withholds; over HTTPS with a given certificate;
// and the page opened from another machine over plain HTTP says in words what it cannot do
// (clipboard, microphone, offline copy) instead of failing.
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {freePort, kPhone, launchChromium, root, temporaryFolder} from './support.mjs';

// scripts/web serving the built page with `options`; resolves with what it printed once `url`
// answers.
async function serveWith(options, url) {
  const port = await freePort();
  const child = spawn(path.join(root, 'scripts/web'), ['--serve-only', '--port', String(port), ...options],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  let printed = '';
  child.stdout.on('data', (data) => { printed += data; });
  child.stderr.on('data', (data) => { printed += data; });
  const address = url(port);
  for (let tries = 0; ; ++tries) {
    if (child.exitCode !== null) throw new Error(`scripts/web ended:\n${printed}`);
    if (await answers(address)) break;
    if (tries > 100) throw new Error(`no answer on ${address}:\n${printed}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return {port, printed: () => printed, stop: () => child.kill('SIGTERM')};
}

// Whether `address` answers 200 (a self-signed certificate accepted).
function answers(address) {
  if (address.startsWith('http:')) return fetch(address).then((r) => r.ok, () => false);
  return new Promise((resolve) => {
    https.get(address, {rejectUnauthorized: false}, (response) => {
      response.resume();
      resolve(response.statusCode === 200);
    }).on('error', () => resolve(false));
  });
}

let folder;
before(() => { folder = temporaryFolder('lan'); });
after(() => fs.rmSync(folder, {recursive: true, force: true}));

describe('served to another machine', () => {
  test('--lan listens on every address and prints the address and what plain HTTP withholds', async () => {
    const server = await serveWith(['--lan'], (port) => `http://127.0.0.1:${port}/`);
    try {
      const printed = server.printed();
      assert.match(printed, /on a phone\s+on the same network type one of:/);
      assert.match(printed, /no clipboard \(Paste, Copy\), no\s+microphone \(Receive\) and no offline copy/);
      const lan = [...printed.matchAll(/^\s+(http:\/\/(\d+\.\d+\.\d+\.\d+):\d+\/)$/gm)]
                      .filter((match) => !match[2].startsWith('127.'));
      // Where the machine has an address beyond the loopback, the page answers on it.
      for (const [, address] of lan) assert.ok(await answers(address), address);
    } finally {
      server.stop();
    }
  });

  test('--cert and --key serve it over HTTPS; a bad pair is named', async () => {
    const cert = path.join(folder, 'cert.pem'), key = path.join(folder, 'key.pem');
    const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key,
                                       '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1'],
                           {encoding: 'utf8'});
    assert.equal(made.status, 0, made.stderr);
    const server = await serveWith(['--cert', cert, '--key', key], (port) => `https://127.0.0.1:${port}/`);
    try {
      assert.match(server.printed(), /serving on https:\/\/127\.0\.0\.1:\d+\//);
    } finally {
      server.stop();
    }
    const alone = spawnSync(path.join(root, 'scripts/web'), ['--serve-only', '--cert', cert], {encoding: 'utf8'});
    assert.equal(alone.status, 2);
    assert.match(alone.stderr, /--cert and --key go together/);
    const port = await freePort();
    const wrong = spawnSync(path.join(root, 'scripts/web'), ['--serve-only', '--port', String(port),
                                                             '--cert', key, '--key', key],
                            {encoding: 'utf8', timeout: 20000});
    assert.equal(wrong.status, 2, wrong.stdout + wrong.stderr);
    assert.match(wrong.stderr, /cannot be used/);
  });

  test('over plain HTTP from another machine the page says what it cannot do, and throws nothing', async () => {
    const server = await serveWith([], (port) => `http://127.0.0.1:${port}/`);
    // Another machine's name for this one: an origin that is neither HTTPS nor this machine.
    const browser = await launchChromium(['--host-resolver-rules=MAP quelm-lan.test 127.0.0.1']);
    try {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.emulate({viewport: kPhone, userAgent: await browser.userAgent()});
      await page.goto(`http://quelm-lan.test:${server.port}/`, {waitUntil: 'load'});
      await page.evaluate(() => window.quelm.ready);
      assert.equal(await page.evaluate(() => window.isSecureContext), false);
      await page.waitForFunction(() => /^Not kept for offline use: .*plain HTTP/.test(
          document.getElementById('offline').textContent));
      const note = () => page.$eval('#note', (element) => element.textContent);
      await page.tap('#touch button[aria-label="Paste (Ctrl+V)"]');
      assert.match(await note(), /^Paste needs the page served over HTTPS/);
      await page.tap('#touch button[aria-label="Copy (Ctrl+C)"]');
      assert.match(await note(), /^Copy needs the page served over HTTPS/);
      await page.tap('#receive');
      assert.match(await page.$eval('#receive-status', (element) => element.textContent),
                   /^Receive needs the page served over HTTPS/);
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      await browser.close();
      server.stop();
    }
  });
});
