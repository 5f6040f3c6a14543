// The page's benchmark (not a test): the built files' sizes raw and
// gzipped, load to first frame, the frame time while dragging with the
// mouse and the time from a designer change to the new picture for each
// preset, in headless Chromium (SwiftShader), beside the native viewer's
// start-up and frame given as arguments (milliseconds, measured in the
// same run by ./web.sh --bench).
// Usage: node bench.mjs [NATIVE_STARTUP_MS NATIVE_FRAME_MS]
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';
import {boxOf, pageDir, setControl, startBrowser, startServer} from './browser.mjs';

const [nativeStartup, nativeFrame] = process.argv.slice(2).map(Number);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => (value === undefined || isNaN(value) ? '—' : `${value.toFixed(1)} ms`);

const {server, url} = await startServer();
// Frames are not held to the display's rate, so a frame's interval is its cost.
const browser = await startBrowser(['--disable-gpu-vsync', '--disable-frame-rate-limit']);
const context = browser.browser;

console.log('== the page\'s files');
console.log('| file | raw | gzipped |\n|---|---|---|');
for (const name of ['velunda.wasm', 'velunda.js', 'velunda.data', 'velunda_designer.wasm', 'velunda_designer.js']) {
  const bytes = readFileSync(join(pageDir, name));
  console.log(`| ${name} | ${(bytes.length / 1024).toFixed(0)} KB | ${(gzipSync(bytes, {level: 9}).length / 1024).toFixed(0)} KB |`);
}

// Load to first frame: from the start of navigation to the first frame shown.
const loads = [];
for (let run = 0; run < 5; run++) {
  const page = await context.newPage();
  await page.goto(url);
  loads.push(await page.evaluate(async () => { await window.velunda.ready; return performance.now(); }));
  await page.close();
}

const page = await context.newPage();
page.on('dialog', (dialog) => dialog.accept());
await page.goto(url);
await page.evaluate(() => Promise.all([window.velunda.ready, window.velunda.designerReady]));

// A left drag round and round the canvas: the intervals between the frames
// it makes, after the first few.
const box = await boxOf(page, '#canvas');
await page.evaluate(() => {
  window.benchFrames = [];
  const look = () => { window.benchFrames.push([performance.now(), window.velunda.framesShown()]); requestAnimationFrame(look); };
  requestAnimationFrame(look);
});
// The moves are real input events, sent without waiting for each to be
// handled, so the drag runs as fast as the page draws.
const input = await page.createCDPSession();
const mouse = (type, x, y, buttons) => input.send('Input.dispatchMouseEvent',
  {type, x, y, button: 'left', buttons, clickCount: type === 'mouseMoved' ? 0 : 1});
await mouse('mouseMoved', box.x + 256, box.y + 256, 0);
await mouse('mousePressed', box.x + 256, box.y + 256, 1);
const moves = [];
for (let i = 0; i < 240; i++) {
  const angle = i / 20;
  moves.push(mouse('mouseMoved', Math.round(box.x + 256 + 120 * Math.cos(angle)),
                   Math.round(box.y + 256 + 120 * Math.sin(angle)), 1));
  await new Promise((ok) => setTimeout(ok, 5));
}
await Promise.all(moves);
await mouse('mouseReleased', box.x + 256, box.y + 256, 0);
const frames = await page.evaluate(() => window.benchFrames);
const shown = [];
for (let i = 1; i < frames.length; i++) if (frames[i][1] > frames[i - 1][1]) shown.push(frames[i][0]);
const intervals = shown.slice(5).map((t, i, all) => (i > 0 ? t - all[i - 1] : null)).filter((v) => v !== null);
const dragFrame = median(intervals);

// Each preset, then a change of its density: from the change to the picture.
const presets = await page.evaluate(() => [...document.querySelectorAll('#preset option')].map((o) => o.value));
const designs = [];
for (const preset of presets) {
  await page.select('#preset', preset);
  await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
  await page.evaluate(() => window.velunda.settled());
  const density = Number(await page.$eval('#look-density', (input) => input.value));
  const times = [];
  for (let run = 0; run < 3; run++) {
    await page.evaluate(() => { window.benchDesignBefore = window.velunda.lastDesignMs(); });
    await setControl(page, '#look-density', String(density + 500 * (run + 1)));
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== window.benchDesignBefore);
    await page.evaluate(() => window.velunda.settled());
    times.push(await page.evaluate(() => window.velunda.lastDesignMs()));
  }
  designs.push([preset, median(times)]);
}

console.log('\n== the page against the native viewer (Chromium with SwiftShader; the viewer on Mesa)');
console.log('| measure | page | native | ratio | goal | met |\n|---|---|---|---|---|---|');
const ratio = (a, b) => (b ? (a / b).toFixed(2) : '—');
console.log(`| load (start-up) to the first frame, median of 5 | ${ms(median(loads))} | ${ms(nativeStartup)} | ` +
            `${ratio(median(loads), nativeStartup)} | — | — |`);
console.log(`| frame while dragging, median of ${intervals.length} | ${ms(dragFrame)} | ${ms(nativeFrame)} | ` +
            `${ratio(dragFrame, nativeFrame)} | ≤ 3 | ${nativeFrame ? (dragFrame <= 3 * nativeFrame ? 'yes' : 'no') : '—'} |`);
for (const [preset, time] of designs) {
  console.log(`| designer change to the new picture, ${preset}, median of 3 | ${ms(time)} | — | — | < 500 ms | ` +
              `${time < 500 ? 'yes' : 'no'} |`);
}

await browser.close();
server.close();
