// What the page's tests share: a static server for build-web/page on
// 127.0.0.1 (serving the precompressed files as ./web.sh does), Debian's
// Chromium (headless) or Firefox ESR (in a window on the display the tests
// run on: headless it has no WebGL) driven by puppeteer-core, the native
// velunda-tool, and pixel comparison of two PNG pictures decoded by the
// browser itself.
import {createServer} from 'node:http';
import {readFileSync, statSync} from 'node:fs';
import {extname, join, resolve} from 'node:path';
import {execFileSync} from 'node:child_process';
import puppeteer from 'puppeteer-core';

export const repo = resolve(import.meta.dirname, '../..');
export const pageDir = process.env.VELUNDA_WEB_PAGE || join(repo, 'build-web/page');
export const tool = process.env.VELUNDA_TOOL || join(repo, 'build/velunda-tool');
// The browser the tests run in: chromium (the default) or firefox.
export const browserName = process.env.VELUNDA_BROWSER || 'chromium';

const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream'};

// Serves the page folder (and a blank page for decoding pictures) on a
// free port: a file's .br or .gz beside it when the browser takes that
// encoding, as ./web.sh's server does. failing: paths answered with 404,
// for the tests of a failed download; held: paths whose second half waits
// for held.get(path) to resolve, for a download seen half way.
export async function startServer() {
  const failing = new Set();
  const held = new Map();
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (path === '/blank') {
      response.writeHead(200, {'content-type': 'text/html'});
      response.end('<!doctype html><title>blank</title>');
      return;
    }
    const file = join(pageDir, path === '/' ? 'index.html' : path);
    if (failing.has(path) || !file.startsWith(pageDir) || !statSync(file, {throwIfNoEntry: false})?.isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    const headers = {'content-type': types[extname(file)] || 'application/octet-stream', 'cache-control': 'no-cache'};
    const accepted = request.headers['accept-encoding'] || '';
    let body = file;
    for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
      if (accepted.includes(encoding) && statSync(file + suffix, {throwIfNoEntry: false})?.isFile()) {
        headers['content-encoding'] = encoding;
        body = file + suffix;
        break;
      }
    }
    const bytes = readFileSync(body);
    headers['content-length'] = bytes.length;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') return response.end();
    if (!held.has(path)) return response.end(bytes);
    const half = Math.floor(bytes.length / 2);
    response.write(bytes.subarray(0, half));
    held.get(path).then(() => response.end(bytes.subarray(half)));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {server, failing, held, url: `http://127.0.0.1:${server.address().port}/`};
}

// The browser, in a fresh profile that puppeteer removes with it. Chromium
// runs headless; Firefox in a window, its frames not held to the display's
// rate. extraArgs: more of Chromium's switches (--disable-3d-apis, say).
// The size every page is opened at unless a test asks for another.
const testViewport = {width: 1200, height: 900, deviceScaleFactor: 1};

export async function startBrowser(extraArgs = []) {
  const viewport = testViewport;
  let browser;
  if (browserName === 'firefox') {
    if (!process.env.DISPLAY) throw new Error('Firefox needs a display: run the tests under scripts/with-xvfb.sh');
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false, defaultViewport: viewport,
      extraPrefsFirefox: {'layout.frame_rate': 0, 'browser.download.folderList': 2},
      args: ['--width=1280', '--height=1000'],
    });
  } else {
    browser = await puppeteer.launch({
      executablePath: '/usr/bin/chromium', headless: true, defaultViewport: viewport,
      // As root Chromium runs only without its sandbox.
      // Its GPU is SwiftShader's, software, which it asks to be named: the
      // canvas is then composited on it, not read back for a software
      // compositor, which would hold the page up for every frame.
      args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
             '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extraArgs],
    });
  }
  return {browser, close: () => browser.close()};
}

// Opens the page and waits for its first frame and its designer; collects the notices
// (alert boxes) it shows, dismissing each with its OK button, and the
// console's warnings and errors.
export async function openViewer(browser, url, {viewport, ready = true} = {}) {
  const page = await browser.browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const notices = [];
  const consoleLines = [];
  page.on('dialog', async (dialog) => {
    notices.push({type: dialog.type(), message: dialog.message()});
    await dialog.accept();
  });
  page.on('console', (message) => {
    if (['error', 'warn', 'warning'].includes(message.type())) consoleLines.push(`${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => consoleLines.push(`pageerror: ${error.message}`));
  await page.goto(url);
  if (ready) await page.evaluate(() => Promise.all([window.velunda.ready, window.velunda.designerReady]));
  return {page, notices, consoleLines};
}

export async function textOf(page, selector) {
  return page.$eval(selector, (element) => element.textContent);
}

export async function boxOf(page, selector) {
  return (await page.$(selector)).boundingBox();
}

// Sets a control's value as a person's typing or dragging would, with its
// input event.
export async function setControl(page, selector, value) {
  await page.$eval(selector, (input, text) => {
    input.value = text;
    input.dispatchEvent(new Event('input', {bubbles: true}));
    input.dispatchEvent(new Event('change', {bubbles: true}));
  }, value);
}

// The canvas as the person sees it, PNG bytes (at the device pixel ratio).
export async function canvasPicture(page) {
  // The page scrolled to its top, where the window's and the page's
  // coordinates agree (Chromium clips in the one, Firefox in the other)
  // and the canvas is in view.
  await page.evaluate(() => window.scrollTo(0, 0));
  // Firefox's window can come up, or be made, smaller than the viewport
  // asked for while the machine is busy; the picture would then be cut at
  // the window's edge. The viewport is asked for again until the canvas fits.
  const fits = () => page.evaluate(() => {
    const r = document.querySelector('#canvas').getBoundingClientRect();
    return r.bottom <= window.innerHeight && r.right <= window.innerWidth;
  });
  for (let tries = 0; tries < 20 && !(await fits()); ++tries) {
    await page.setViewport(page.viewport() ?? testViewport);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const box = await boxOf(page, '#canvas');
  const clip = {x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height)};
  return Buffer.from(await page.screenshot({clip, type: 'png'}));
}

export function runTool(...args) {
  return execFileSync(tool, args, {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
}

// Shares of pixels whose largest channel difference exceeds 8 and 32.
export async function pictureDifference(browser, url, pngA, pngB) {
  const page = await browser.browser.newPage();
  await page.goto(url + 'blank');
  const result = await page.evaluate(async (a, b) => {
    const decode = async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
                                             {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [first, second] = [await decode(a), await decode(b)];
    if (first.width !== second.width || first.height !== second.height) {
      return {sizes: `${first.width}x${first.height} against ${second.width}x${second.height}`};
    }
    let over8 = 0, over32 = 0;
    const pixels = first.width * first.height;
    for (let i = 0; i < pixels; i++) {
      let most = 0;
      for (let c = 0; c < 3; c++) most = Math.max(most, Math.abs(first.data[4 * i + c] - second.data[4 * i + c]));
      if (most > 8) over8++;
      if (most > 32) over32++;
    }
    return {over8: over8 / pixels, over32: over32 / pixels};
  }, pngA.toString('base64'), pngB.toString('base64'));
  await page.close();
  return result;
}
