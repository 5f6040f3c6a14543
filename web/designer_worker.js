// The page's fur designer, off its main thread: velunda_designer.js (the
// designer's C++ built on its own) makes the maps of one look at a time.
// The page sends the next request only once the last is answered, keeping
// just the newest one waiting, so the worker is never more than one design
// behind the controls.
//
// Messages from the page: {id, options} (velunda-tool fur's look options
// on one line); {kind: 'mesh', bytes}, the model the page shows as
// mesh_handover.h's bytes, answered {kind: 'mesh', layout} (webUseMesh's
// answer); {kind: 'length-map', bytes}, the image the designs'
// --length-map names as length-map (no bytes: none). To the page: {kind: 'ready', presets, patterns, options}
// (webFurChoices's, and combs), each preset with its options' values; {kind: 'design', id, error, notes, files},
// notes what its grooming noted (webDesignNotes's), files {name: bytes}
// holding only the maps this design changed; {kind: 'failed',
// text} when the designer cannot start.
'use strict';

var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onAbort: (what) => postMessage({kind: 'failed', text: String(what)}),
  onRuntimeInitialized: () => {
    const choices = JSON.parse(Module.ccall('webFurChoices', 'string', [], []));
    for (const preset of choices.presets) {
      preset.options = JSON.parse(Module.ccall('webPresetOptions', 'string', ['string'], [preset.name]));
    }
    postMessage({kind: 'ready', presets: choices.presets, patterns: choices.patterns, combs: choices.combs,
                 options: choices.options});
  },
};

onmessage = (event) => {
  if (event.data.kind === 'mesh') {
    const layout = Module.ccall('webUseMesh', 'string', ['array', 'number'], [event.data.bytes, event.data.bytes.length]);
    postMessage({kind: 'mesh', layout});
    return;
  }
  if (event.data.kind === 'length-map') {
    try { Module.FS.unlink('length-map'); } catch (e) { /* there was none */ }
    if (event.data.bytes) Module.FS.writeFile('length-map', event.data.bytes);
    return;
  }
  const {id, options} = event.data;
  const error = Module.ccall('webDesignFur', 'string', ['string'], [options]);
  const notes = error ? '' : Module.ccall('webDesignNotes', 'string', [], []);
  const files = {};
  const transfer = [];
  if (!error) {
    const changed = Module._webMapsChanged();
    for (let map = 0; map < 7; map++) {
      if ((changed & (1 << map)) === 0) continue;
      const at = Module._webMapBytes(map);
      const bytes = Module.HEAPU8.slice(at, at + Module._webMapLength(map));
      files[Module.UTF8ToString(Module._webMapName(map))] = bytes;
      transfer.push(bytes.buffer);
    }
  }
  postMessage({kind: 'design', id, error, notes, files}, transfer);
};

try {
  importScripts('velunda_designer.js');
} catch (e) {
  postMessage({kind: 'failed', text: String(e && e.message || e)});
}
