// The page's start: its files fetched with one progress bar, then the
// viewer (velunda.js) run on them; a start that cannot work says why on
// the status line. The canvas's pixels are then kept to its size on the
// page and the screen's pixels per CSS pixel. Runs after page.js, whose
// page, Module and say it uses.
'use strict';

// The page's files that the viewer needs before it starts, fetched with
// one progress bar: files.json (written by the build) gives their sizes.
// Then velunda.js runs on them. A start that cannot work says why.
async function loadViewer() {
  if (location.protocol === 'file:') {
    say('This page was opened from disk, where the browser does not let it read its own files: ' +
        'serve this folder, for example with ./web.sh, and open the address it prints.', true);
    return;
  }
  // The offline copy (offline.js) keeps the page's files for a visit
  // without a network.
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('offline.js').catch(() => { /* the page works on without its offline copy */ });
  }
  if (!webGLWorks()) {
    say('This browser gives the page no WebGL, which the viewer draws with: turn on WebGL ' +
        '(hardware acceleration) in its settings, or open the page in another browser.', true);
    return;
  }
  const bar = document.getElementById('loading');
  try {
    const sizes = await (await fetchOrSay('files.json')).json();
    const total = sizes['velunda.wasm'] + sizes['velunda.data'];
    let received = 0;
    const [wasm, data] = await Promise.all(['velunda.wasm', 'velunda.data'].map((name) => fetchBytes(name, (count) => {
      received += count;
      bar.value = Math.min(1, received / total);
    })));
    Module.wasmBinary = wasm;
    Module.getPreloadedPackage = () => data;
  } catch (error) {
    say(error.message, true);
    bar.hidden = true;
    return;
  }
  bar.hidden = true;
  say('Starting…');
  const script = document.createElement('script');
  script.src = 'velunda.js';
  script.onerror = () => say(cannotLoad('velunda.js', 'no answer'), true);
  document.body.append(script);
}

function cannotLoad(name, why) {
  return `The page's file ${name} did not load (${why}): check the connection, then reload the page.`;
}

async function fetchOrSay(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (error) {
    throw new Error(cannotLoad(name, 'no answer'));
  }
  if (!response.ok) throw new Error(cannotLoad(name, `${response.status} ${response.statusText}`.trim()));
  return response;
}

// The whole file, telling progress(bytes) of each piece as it comes.
async function fetchBytes(name, progress) {
  const response = await fetchOrSay(name);
  const reader = response.body.getReader();
  const pieces = [];
  let length = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      pieces.push(value);
      length += value.length;
      progress(value.length);
    }
  } catch (error) {
    throw new Error(cannotLoad(name, 'cut off'));
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) bytes.set(piece, at), at += piece.length;
  return bytes.buffer;
}

// Tried on a canvas of its own, given back at once.
function webGLWorks() {
  const probe = document.createElement('canvas').getContext('webgl');
  if (!probe) return false;
  const lose = probe.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  return true;
}

// The canvas's pixels follow its size on the page and the screen's pixels
// per CSS pixel, so the strands stay sharp on a sharp screen.
// Returns whether it resized the canvas.
function fitCanvas() {
  const size = Math.round(page.canvas.getBoundingClientRect().width * window.devicePixelRatio);
  const resize = size > 0 && (page.canvas.width !== size || page.canvas.height !== size);
  if (resize) page.api.resizeCanvas(size, size);
  // A change of the ratio alone (the page zoomed, the window moved to
  // another screen) resizes nothing on the page: the ratio is watched.
  if (page.watchedRatio !== window.devicePixelRatio) {
    page.watchedRatio = window.devicePixelRatio;
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', fitCanvas, {once: true});
  }
  return resize;
}

loadViewer();
