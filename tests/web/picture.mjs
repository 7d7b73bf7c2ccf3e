// Draws docs/web.png: the page in Chromium with a message typed and a transfer under way.
// usage: node tests/web/picture.mjs OUT.png   (after scripts/web --build-only and npm ci)
import {launchChromium, servePage, typeScript} from './support.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node tests/web/picture.mjs OUT.png');
  process.exit(2);
}
const server = await servePage();
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setViewport({width: 760, height: 600});
  await page.goto(server.url);
  await page.evaluate(() => window.quelm.ready);
  await typeScript(page, 'F3 "QUELM" F1 " web" Down Shift+Tab Shift+Tab F2 "In a browser" F8');
  await new Promise((resolve) => setTimeout(resolve, 2500));
  await page.screenshot({path: out});
} finally {
  await browser.close();
  server.stop();
}
