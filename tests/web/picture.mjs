// Draws docs/web.png: the page in Chromium with a message typed and a transfer under way; with
// --phone, docs/phone.png: the same on a phone held upright, typed through its text entry.
// usage: node tests/web/picture.mjs [--phone] OUT.png   (after scripts/web --build-only and npm ci)
import {kPhone, launchChromium, openPhonePage, servePage, settle, typeScript} from './support.mjs';

const phone = process.argv[2] === '--phone';
const out = process.argv[phone ? 3 : 2];
if (!out) {
  console.error('usage: node tests/web/picture.mjs [--phone] OUT.png');
  process.exit(2);
}
const server = await servePage();
const browser = await launchChromium();
try {
  if (phone) {
    const page = await openPhonePage(browser, server.url, [], {...kPhone, deviceScaleFactor: 2});
    await page.tap('#entry');
    const session = await page.createCDPSession();
    await typeScript(page, 'F3');
    await session.send('Input.insertText', {text: 'QUELM'});
    await typeScript(page, 'F1');
    await session.send('Input.insertText', {text: ' to go'});
    await settle(page);
    await page.waitForFunction(() => document.getElementById('offline').textContent !== '');
    await typeScript(page, 'F8');
    await new Promise((resolve) => setTimeout(resolve, 2500));
    await page.screenshot({path: out});
  } else {
    const page = await browser.newPage();
    await page.setViewport({width: 760, height: 600});
    await page.goto(server.url);
    await page.evaluate(() => window.quelm.ready);
    await typeScript(page, 'F3 "QUELM" F1 " web" Down Shift+Tab Shift+Tab F2 "In a browser" F8');
    await new Promise((resolve) => setTimeout(resolve, 2500));
    await page.screenshot({path: out});
  }
} finally {
  await browser.close();
  server.stop();
}
