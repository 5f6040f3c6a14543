// What the page's tests share: a static server for build-web/page on
// 127.0.0.1, Debian's Chromium driven headless by playwright-core (no
// browser of its own), the native velunda-tool, and pixel comparison of
// two PNG pictures decoded by the browser itself.
import {createServer} from 'node:http';
import {mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {extname, join, resolve} from 'node:path';
import {execFileSync} from 'node:child_process';
import {chromium} from 'playwright-core';

export const repo = resolve(import.meta.dirname, '../..');
export const pageDir = process.env.VELUNDA_WEB_PAGE || join(repo, 'build-web/page');
export const tool = process.env.VELUNDA_TOOL || join(repo, 'build/velunda-tool');

const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream'};

// Serves the page folder (and a blank page for decoding pictures) on a free port.
export async function startServer() {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (path === '/blank') {
      response.writeHead(200, {'content-type': 'text/html'});
      response.end('<!doctype html><title>blank</title>');
      return;
    }
    const file = join(pageDir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(pageDir) || !statSync(file, {throwIfNoEntry: false})?.isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'content-type': types[extname(file)] || 'application/octet-stream'});
    response.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {server, url: `http://127.0.0.1:${server.address().port}/`};
}

// Chromium from Debian, headless, in a fresh profile that is removed with it.
export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'velunda-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    // As root Chromium runs only without its sandbox.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    viewport: {width: 1200, height: 900},
    deviceScaleFactor: 1,
    acceptDownloads: true,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

// Opens the page and waits for its first frame; collects the notices
// (alert boxes) it shows, dismissing each with its OK button.
export async function openViewer(browser, url) {
  const page = await browser.context.newPage();
  const notices = [];
  page.on('dialog', async (dialog) => {
    notices.push({type: dialog.type(), message: dialog.message()});
    await dialog.accept();
  });
  await page.goto(url);
  await page.evaluate(() => window.velunda.ready);
  return {page, notices};
}

// The canvas as the person sees it, PNG bytes.
export async function canvasPicture(page) {
  const box = await page.locator('#canvas').boundingBox();
  const clip = {x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height)};
  return page.screenshot({clip});
}

export function runTool(...args) {
  return execFileSync(tool, args, {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
}

// Shares of pixels whose largest channel difference exceeds 8 and 32.
export async function pictureDifference(browser, url, pngA, pngB) {
  const page = await browser.context.newPage();
  await page.goto(url + 'blank');
  const result = await page.evaluate(async ([a, b]) => {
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
  }, [pngA.toString('base64'), pngB.toString('base64')]);
  await page.close();
  return result;
}
