// The page checked by axe-core (npm) in the real Chromium at phone and desktop sizes, in its
// states: as loaded, with the editor asking a question, with the help page, with the Receive
// panel open; and the layout's shift while it loads (CLS), which must stay under 0.05.
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {describe, test} from 'node:test';

import {kPhone, newPage, servedPageFixture, settle} from './support.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const fixture = servedPageFixture('axe', ['--use-fake-ui-for-media-stream',
                                          '--use-fake-device-for-media-stream']);

const kViewports = [
  {width: 320, height: 568, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
  kPhone,
  {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true},
  {width: 1280, height: 800, deviceScaleFactor: 1, isMobile: false, hasTouch: false},
];

// The violations axe finds now, as "rule: target (impact)".
async function violations(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.addScriptTag({path: axePath});
  const result = await page.evaluate(() => window.axe.run(document, {resultTypes: ['violations']}));
  return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')} (${v.impact})`));
}

describe('accessibility', () => {
  for (const viewport of kViewports) {
    const name = `${viewport.width}x${viewport.height}`;
    test(`${name}: axe finds nothing, in every state; no layout shift at load`, async (t) => {
      const page = await newPage(fixture.browser, fixture.requests);
      await page.emulate({viewport, userAgent: await fixture.browser.userAgent()});
      // Every layout shift from the start, as the browser reports them.
      await page.evaluateOnNewDocument(() => {
        window.layoutShift = 0;
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.layoutShift += entry.value;
        }).observe({type: 'layout-shift', buffered: true});
      });
      await page.goto(fixture.server.url, {waitUntil: 'load'});
      await page.evaluate(() => window.quelm.ready);
      await new Promise((resolve) => setTimeout(resolve, 500));  // the worker's note comes in
      const shift = await page.evaluate(() => window.layoutShift);
      t.diagnostic(`${name}: layout shift at load ${shift.toFixed(3)} (budget 0.05)`);
      assert.ok(shift < 0.05, `CLS ${shift}`);
      assert.equal(await page.$$eval('h1', (headings) => headings.length), 1, 'one level-one heading');
      assert.deepEqual(await violations(page), [], `${name}, as loaded`);
      const touch = viewport.hasTouch;
      const press = (label) => (touch ? page.tap(`#touch button[aria-label="${label}"]`)
                                      : page.keyboard.press(label === 'Erase all (Home)' ? 'Home' : 'F10'));
      await press('Erase all (Home)');
      await settle(page);
      assert.deepEqual(await violations(page), [], `${name}, asking to erase`);
      if (touch) await page.tap('#answer button[data-answer="n"]'); else await page.keyboard.press('n');
      await press('Help (F10)');
      await settle(page);
      assert.deepEqual(await violations(page), [], `${name}, the help page`);
      await page.keyboard.press('Escape');
      await page.click('#receive');
      await page.waitForFunction(() => document.getElementById('receive').textContent === 'Stop',
                                 {timeout: 20000});
      assert.deepEqual(await violations(page), [], `${name}, receiving`);
      await page.click('#receive');
      await page.close();
    });
  }
});
