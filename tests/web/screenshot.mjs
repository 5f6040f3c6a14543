// The README's picture of the page (docs/browser.png): the page in headless
// Chromium, the model turned a little with a left drag and the tiger preset
// chosen in the designer. Usage: node tests/web/screenshot.mjs (after ./web.sh --build-only).
import {join} from 'node:path';
import {boxOf, openViewer, repo, startBrowser, startServer} from './browser.mjs';

const {server, url} = await startServer();
const browser = await startBrowser();
const {page} = await openViewer(browser, url);
// A first design warms the module up, as a person's first change does; the
// time the picture shows is the tiger's, made after it.
for (const preset of ['calico', 'tiger']) {
  await page.evaluate(() => { window.screenshotBefore = window.velunda.lastDesignMs(); });
  await page.select('#preset', preset);
  await page.waitForFunction(() => window.velunda.lastDesignMs() !== window.screenshotBefore);
}
const box = await boxOf(page, '#canvas');
await page.mouse.move(box.x + 200, box.y + 200);
await page.mouse.down();
await page.mouse.move(box.x + 230, box.y + 240, {steps: 5});
await page.mouse.up();
await page.evaluate(() => window.velunda.settled());
await page.screenshot({path: join(repo, 'docs/browser.png'), fullPage: true});
await browser.close();
server.close();
