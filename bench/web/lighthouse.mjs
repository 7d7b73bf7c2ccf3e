// Lighthouse (npm) against the web edition in Debian's Chromium, in its mobile mode (a phone's
// screen, throttled network and CPU): prints the scores for performance, accessibility and best
// practices, with the figures behind performance, beside their budgets, and exits 1 when one is
// missed. Serves build-web/ with scripts/web on a free port (build it first: scripts/web
// --build-only). Usage: node bench/web/lighthouse.mjs (after npm ci in bench/web)
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const kBudgets = {performance: 0.95, accessibility: 1, 'best-practices': 1};

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

function chromium() {
  const found = process.env.QUELM_CHROMIUM || ['/usr/bin/chromium', '/usr/bin/chromium-browser']
      .find((candidate) => fs.existsSync(candidate));
  if (!found) throw new Error('no chromium (set QUELM_CHROMIUM to its path)');
  return found;
}

if (!fs.existsSync(path.join(root, 'build-web/index.html'))) {
  console.error('lighthouse: build-web/ holds no build (run scripts/web --build-only)');
  process.exit(2);
}
const port = await freePort();
const server = spawn(path.join(root, 'scripts/web'), ['--serve-only', '--port', String(port)],
                     {stdio: 'ignore'});
const url = `http://127.0.0.1:${port}/`;
for (let tries = 0; ; ++tries) {
  try {
    if ((await fetch(url)).ok) break;
  } catch {}
  if (tries > 100) throw new Error(`scripts/web does not answer on ${url}`);
  await new Promise((resolve) => setTimeout(resolve, 100));
}
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quelm-lighthouse-'));
const flags = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) flags.push('--no-sandbox');
const chrome = await chromeLauncher.launch({chromePath: chromium(), chromeFlags: flags, userDataDir: profile});
let missed = false;
try {
  const result = await lighthouse(url, {port: chrome.port, output: 'json', logLevel: 'error',
                                        onlyCategories: Object.keys(kBudgets)});
  const {categories, audits} = result.lhr;
  for (const [name, budget] of Object.entries(kBudgets)) {
    const score = categories[name].score;
    const met = score !== null && score >= budget;
    missed ||= !met;
    console.log(`${name.padEnd(15)} ${score === null ? 'n/a' : score.toFixed(2)}  (budget ${budget.toFixed(2)}) ` +
                `${met ? 'met' : 'MISSED'}`);
    if (score !== null && score < 1) {
      for (const ref of categories[name].auditRefs) {
        const audit = audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1)
          console.log(`    ${audit.id}: ${audit.score.toFixed(2)} ${audit.displayValue || audit.title}`);
      }
    }
  }
  for (const id of ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time',
                    'cumulative-layout-shift', 'speed-index'])
    console.log(`  ${id}: ${audits[id].displayValue}`);
} finally {
  await chrome.kill();
  server.kill('SIGTERM');
  fs.rmSync(profile, {recursive: true, force: true});
}
process.exit(missed ? 1 : 0);
