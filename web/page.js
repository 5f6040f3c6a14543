// The page around the viewer: the person's own files (dropped or picked),
// the fur designer's controls and the download of its maps (zipped by
// zip.js). The viewer itself is velunda.js, the desktop viewer's sources
// built for the browser, which loading.js fetches and starts.
'use strict';

// What the page and its controls share: the module's exports once it runs,
// the designer's worker and its presets, the preset chosen and the options
// changed on top of it, the length map's file name and the thickness
// switch, and whether the maps shown are the designer's; the status line's
// own text, whether it tells of a problem, and what the design on the
// model noted (webDesignNotes's words), said after it; whether the
// designer's controls are set up.
const page = {
  canvas: document.getElementById('canvas'),
  status: document.getElementById('status'),
  api: null,
  facts: null,
  designer: null,
  presets: [],
  patterns: [],
  preset: '',
  presetValues: {},
  changed: {},
  lengthMap: '',
  byThickness: false,
  mapsAreDesigned: true,
  statusText: '',
  statusProblem: false,
  designNotes: '',
  lookReady: false,
  lastDesignMs: null,
  watchedRatio: null,
  readyResolve: null,
  designerResolve: null,
};

// The designs: the request being made in the worker and the one waiting
// behind it (only the newest), each {id, options, askedAt}; the seven maps
// of the last design answered ({name: bytes}), the error of the newest
// answered (or ''), the promises waiting for the designer to be idle, and
// the options of every design put on the model, in order.
const designs = {
  nextId: 1,
  running: null,
  waiting: null,
  files: {},
  error: '',
  idle: [],
  shown: [],
};

// The designer's controls: velunda-tool fur's look options as the module's
// table gives them (name, label, help, kind and range), set up once it runs.
let lookControls = [];

// The name the designer's worker keeps the length map under.
const kWorkerLengthMap = 'length-map';

// The input each kind of look option is set with.
const inputTypes = {real: 'range', length: 'range', count: 'range', seed: 'number', colour: 'color'};

// The viewer's files and the page's limits, as the module's facts give
// them once it runs: {meshFile, mapFolder, mapNames (the layer maps, then
// the colour map), maxTriangles, clearColour (CSS)}.
function facts() { return page.facts; }
function mapPath(name) { return `${facts().mapFolder}/${name}`; }

// Puts the facts where the page shows them: the canvas's background (the
// viewer's clear colour) and the names in the page's text.
function showFacts() {
  page.canvas.style.background = facts().clearColour;
  const names = facts().mapNames;
  const text = {meshFile: facts().meshFile, mapFolder: facts().mapFolder + '/', firstLayerMap: names[0],
                lastLayerMap: names[names.length - 2], colourMap: names[names.length - 1],
                mapCount: String(names.length)};
  for (const node of document.querySelectorAll('[data-fact]')) node.textContent = text[node.dataset.fact];
}

// The two lines emscripten's GL emulation announces itself with: the
// page knows what it runs on, the console needs no warning of it.
const emulationNotices = [
  'WARNING: using emscripten GL emulation. This is a collection of limited workarounds, do not expect it to work.',
  'WARNING: using emscripten GL immediate mode emulation. This is very limited in what it supports',
];

var Module = {
  canvas: page.canvas,
  print: (text) => console.log(text),
  printErr: (text) => { if (!emulationNotices.includes(text)) console.error(text); },
  onAbort: (what) => say(`The viewer stopped (${what}): reload the page to start it again.`, true),
  onRuntimeInitialized: () => {
    page.facts = JSON.parse(Module.UTF8ToString(Module.ccall('webPageFacts', 'number', [], [])));
    showFacts();
    page.api = {
      useModel: Module.cwrap('webUseModel', 'number', ['string']),
      useMap: Module.cwrap('webUseMap', 'number', ['string', 'string']),
      rebuildTextures: Module.cwrap('webRebuildTextures', null, []),
      rebuildLayers: Module.cwrap('webRebuildLayers', null, ['number']),
      resizeCanvas: Module.cwrap('webResizeCanvas', null, ['number', 'number']),
      shellWord: Module.cwrap('webShellWord', 'string', ['string']),
      writeModelArrays: Module.cwrap('webWriteModelArrays', 'number', ['string']),
    };
    startDesigner();
    whenFrameShown().then(() => {
      const resized = fitCanvas();
      new ResizeObserver(fitCanvas).observe(page.canvas);
      return resized ? whenFrameShown() : null;
    }).then(() => {
      say('The sample torus. Drag on it to turn it, drop your own files below.');
      page.readyResolve();
    });
  },
};

function say(text, problem = false) {
  page.statusText = text;
  page.statusProblem = problem;
  showStatus();
}

// The status line: what was said last, then what the design on the model
// noted, as velunda-tool fur's line says it after the maps it wrote.
function showStatus() {
  let text = page.statusText;
  if (page.designNotes) text += `${/[.!?]$/.test(text) || !text ? ' ' : '. '}New coat: ${page.designNotes}.`;
  page.status.textContent = text.trim();
  page.status.classList.toggle('problem', page.statusProblem);
}

function noteDesign(notes) {
  if (notes === page.designNotes) return;
  page.designNotes = notes;
  showStatus();
}

// Resolves once the viewer has shown a frame after this call.
function whenFrameShown() {
  const before = Module.framesShown || 0;
  return new Promise((resolve) => {
    const look = () => ((Module.framesShown || 0) > before ? resolve() : requestAnimationFrame(look));
    requestAnimationFrame(look);
  });
}

// ---- the person's own files ----

// The most bytes of one file a tab reads: a larger one (a sparse disk image
// named testobj.msh, say) would end in the browser's NotReadableError.
const kMostFileBytes = 2 ** 31 - 1;

// The whole of a picked or dropped file, or null with why it cannot be read.
async function readPicked(file) {
  if (file.size > kMostFileBytes) {
    return [null, `${file.name}: ${Math.round(file.size / 2 ** 20)} MB, more than the ` +
                  `${Math.floor(kMostFileBytes / 2 ** 20)} MB a browser tab reads of one file`];
  }
  try {
    return [new Uint8Array(await file.arrayBuffer()), ''];
  } catch (e) {
    return [null, `${file.name}: cannot be read (${e.name})`];
  }
}

// Hands each file to the viewer under its own staging path; a map is put in
// place only when usable and a model only when it reads whole and fits.
// Ends with one status line saying what became of each file.
async function useFiles(files) {
  const lines = [];
  const unusable = [];
  let mapsTaken = 0;
  const models = files.filter((f) => f.name.toLowerCase().endsWith('.msh'));
  const model = models.find((f) => f.name === facts().meshFile) || models[0];
  FS.mkdirTree('/incoming');
  for (const file of files) {
    const lower = file.name.toLowerCase();
    if (file === model || lower.endsWith('.msh')) continue;
    if (!facts().mapNames.includes(lower)) {
      lines.push(`${file.name}: not a file the viewer reads, left out`);
      continue;
    }
    const staged = '/incoming/' + lower;
    const [bytes, why] = await readPicked(file);
    if (bytes === null) {
      lines.push(`${why}; the map shown before stays`);
      continue;
    }
    FS.writeFile(staged, bytes);
    if (page.api.useMap(staged, lower)) {
      mapsTaken++;
    } else {
      lines.push(`${file.name}: cannot be used as ${mapPath(lower)}; the map shown before stays`);
      unusable.push(file.name);
      removeStaged(staged);
    }
  }
  // One notice for every map that cannot be used, naming them.
  if (unusable.length > 0) {
    const which = unusable.length > 1 ? `these bmp files: ${unusable.join(', ')}` : `the bmp file ${unusable[0]}`;
    window.alert(`Could not load ${which}. The maps shown before stay.`);
  }
  if (mapsTaken > 0) {
    page.api.rebuildTextures();
    page.mapsAreDesigned = false;
    page.designNotes = '';
    // The coat shown is no longer the designer's: its time says nothing of it.
    document.getElementById('design-time').textContent = '';
    lines.unshift(`${mapsTaken} map${mapsTaken > 1 ? 's' : ''} replaced`);
  }
  let modelShown = false;
  if (model) {
    const [shown, line] = await useModel(model);
    modelShown = shown;
    lines.push(line);
    if (shown) {
      page.model = {name: model.name, folder: model.webkitRelativePath ? model.webkitRelativePath.split('/')[0] : ''};
      handModelToDesigner();
      // The coat the controls give, painted on this body as velunda-tool
      // fur paints it, unless the person's own maps came with the model.
      if (mapsTaken === 0) requestDesign();
    }
  }
  showCommand();
  for (const other of models) if (other !== model) lines.push(`${other.name}: one model at a time, left out`);
  if (mapsTaken > 0 || modelShown) await whenFrameShown();
  const text = lines.join('; ');
  say(text || 'Nothing to use', /cannot|more than|not a/.test(text));
}

async function useModel(file) {
  const staged = '/incoming/model.msh';
  const [bytes, why] = await readPicked(file);
  if (bytes === null) return [false, `${why}; the model shown before stays`];
  FS.writeFile(staged, bytes);
  const result = page.api.useModel(staged);
  if (result === 0) return [true, `${file.name} shown`];
  removeStaged(staged);
  if (result < 0) {
    return [false, `${file.name}: cannot be read as a mesh text (velunda-tool check names the fault); ` +
                   'the model shown before stays'];
  }
  const most = facts().maxTriangles;
  return [false, `${file.name} has ${result} triangles, more than the ${most} a browser tab can hold: ` +
                 `make a lighter one with velunda-tool import ${page.api.shellWord(file.name)} FOLDER --max-triangles ${most}`];
}

// The model shown, handed to the designer's worker as the viewer read it,
// so that its designs lie on this body as velunda-tool fur's do.
function handModelToDesigner() {
  if (!page.designer) return;
  const path = '/incoming/model.arrays';
  if (!page.api.writeModelArrays(path)) return;
  const bytes = FS.readFile(path);
  removeStaged(path);
  // What the design on the last model noted is no longer on screen.
  page.designNotes = '';
  page.designer.postMessage({kind: 'mesh', bytes}, [bytes.buffer]);
}

function removeStaged(path) {
  try { FS.unlink(path); } catch (e) { /* already moved or never written */ }
}

// Every file under a dropped folder, at any depth.
async function filesOf(entry) {
  if (entry.isFile) return [await new Promise((ok, fail) => entry.file(ok, fail))];
  const reader = entry.createReader();
  const found = [];
  for (;;) {
    const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
    if (batch.length === 0) return found;
    for (const child of batch) found.push(...await filesOf(child));
  }
}

// A drop anywhere on the page is the viewer's files, but one on the
// designer's length-map place, which is its length map.
function setUpDrops() {
  const drop = document.getElementById('drop');
  const lengthDrop = document.getElementById('length-map-drop');
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    const onLengthMap = lengthDrop.contains(event.target);
    lengthDrop.classList.toggle('over', onLengthMap);
    drop.classList.toggle('over', !onLengthMap);
  });
  document.addEventListener('dragleave', () => {
    drop.classList.remove('over');
    lengthDrop.classList.remove('over');
  });
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    lengthDrop.classList.remove('over');
    if (lengthDrop.contains(event.target)) {
      await dropLengthMap(event.dataTransfer);
      return;
    }
    if (!page.api) return;
    const entries = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
    let files = [];
    if (entries.every((entry) => entry)) {
      for (const entry of entries) files.push(...await filesOf(entry));
    } else {
      files = [...event.dataTransfer.files];
    }
    await useFiles(files);
  });
  for (const id of ['pick-files', 'pick-folder']) {
    const input = document.getElementById(id);
    input.addEventListener('change', async () => {
      if (page.api) await useFiles([...input.files]);
      input.value = '';
    });
  }
  // A right-button drag zooms; the menu would end it.
  page.canvas.addEventListener('contextmenu', (event) => event.preventDefault());
}

// ---- the fur designer ----

// The designer runs in its worker; its controls are made once it says
// which presets and patterns it has.
function startDesigner() {
  page.designer = new Worker('designer_worker.js');
  page.designer.onmessage = (event) => {
    const message = event.data;
    if (message.kind === 'ready') setUpDesigner(message);
    else if (message.kind === 'design') designAnswered(message);
    else if (message.kind === 'failed') designerFailed(message.text);
    else if (message.kind === 'mesh') page.model && (page.model.layout = message.layout, showCommand());
  };
  page.designer.onerror = (event) => {
    event.preventDefault();
    designerFailed(event.message || 'its script did not load');
  };
}

// The worker stopped (it could not load, or ran out of memory): nothing
// it was asked for will come, so whatever waits on it is let go.
function designerFailed(text) {
  document.getElementById('design-error').textContent =
    `The fur designer stopped (${text}): reload the page to start it again.`;
  document.getElementById('design-time').textContent = '';
  setDownload('the designer stopped');
  designs.running = designs.waiting = null;
  designs.error = text;
  for (const resolve of designs.idle.splice(0)) resolve();
}

function setUpDesigner(choices) {
  page.presets = choices.presets;
  page.patterns = choices.patterns;
  lookControls = choices.options;
  const select = document.getElementById('preset');
  for (const preset of page.presets) select.add(new Option(preset.name, preset.name));
  select.addEventListener('change', () => choosePreset(select.value, true));

  const grid = document.getElementById('controls');
  for (const control of lookControls) {
    const label = document.createElement('label');
    label.textContent = control.label;
    label.htmlFor = 'look-' + control.option;
    let input;
    if (control.kind === 'pattern' || control.kind === 'comb') {
      input = document.createElement('select');
      for (const name of control.kind === 'pattern' ? page.patterns : choices.combs) input.add(new Option(name, name));
    } else {
      input = document.createElement('input');
      input.type = inputTypes[control.kind];
      for (const key of ['min', 'max', 'step']) if (key in control) input[key] = control[key];
    }
    input.id = 'look-' + control.option;
    input.title = control.help;
    const shown = document.createElement('output');
    input.addEventListener('input', () => changeOption(control, input.value));
    grid.append(label, input, shown);
    control.input = input;
    control.shown = shown;
  }
  setUpGrooming();
  page.lookReady = true;
  document.getElementById('download').addEventListener('click', downloadMaps);
  // The sample assets are the default preset's maps: its design, made
  // first, gives the download its files and the worker its strands, and
  // puts nothing new on the model.
  choosePreset(page.presets[0].name, false);
  requestDesign(false);
  designerIdle().then(page.designerResolve);
}

// The length map (an image the worker keeps as length-map), picked or
// dropped on its place, and the length by the body's thickness, which the
// look options do not carry.
function setUpGrooming() {
  const file = document.getElementById('length-map');
  file.addEventListener('change', () => useLengthMap(file.files[0] || null));
  document.getElementById('length-map-clear').addEventListener('click', () => {
    file.value = '';
    useLengthMap(null);
  });
  const thickness = document.getElementById('length-by-thickness');
  thickness.addEventListener('change', () => {
    page.byThickness = thickness.checked;
    showCommand();
    requestDesign();
  });
}

// The designs from now on take picked (a File) as their length map, or
// none (null); a file that cannot be read leaves the length map as it was
// and says why where the designer says what it refuses (until the next
// design answers).
async function useLengthMap(picked) {
  const [bytes, why] = picked ? await readPicked(picked) : [null, ''];
  if (picked && bytes === null) {
    refuseLengthMap(`${why}; the length map stays as it was`);
    return;
  }
  page.lengthMap = picked ? picked.name : '';
  page.designer.postMessage({kind: 'length-map', bytes}, bytes ? [bytes.buffer] : []);
  showCommand();
  requestDesign();
}

// One image dropped on the length map's place becomes the length map,
// named in its file input as a picked one is.
async function dropLengthMap(dataTransfer) {
  const files = [...dataTransfer.files];
  const entry = dataTransfer.items[0] && dataTransfer.items[0].webkitGetAsEntry && dataTransfer.items[0].webkitGetAsEntry();
  if (!page.lookReady) {
    refuseLengthMap('The fur designer is starting: drop the length map again in a moment');
    return;
  }
  if (files.length !== 1 || (entry && entry.isDirectory)) {
    refuseLengthMap('A length map is one grey image (PNG, JPEG or BMP): drop one file on its place; ' +
                    'the length map stays as it was');
    return;
  }
  const input = document.getElementById('length-map');
  try {
    const shown = new DataTransfer();
    shown.items.add(files[0]);
    input.files = shown.files;
  } catch (e) { /* a browser that cannot set it: the command line names the file */ }
  await useLengthMap(files[0]);
}

function refuseLengthMap(text) {
  document.getElementById('design-error').textContent = text;
}

function choosePreset(name, design) {
  page.preset = name;
  const preset = page.presets.find((p) => p.name === name);
  page.presetValues = preset ? preset.options : {};
  page.changed = {};
  document.getElementById('preset-summary').textContent = preset ? preset.summary : '';
  for (const control of lookControls) {
    const value = page.presetValues[control.option];
    // A preset's comb that no word names (0,-1,-1) is offered as it is.
    if (control.kind === 'comb' && ![...control.input.options].some((o) => o.value === value)) {
      control.input.add(new Option(value, value));
    }
    control.input.value = value;
    control.shown.textContent = shownValue(value, control);
  }
  showCommand();
  if (design) requestDesign();
}

function shownValue(text, control) {
  if (['seed', 'pattern', 'comb'].includes(control.kind)) return '';  // these show their own value
  const value = Number(text);
  return isFinite(value) ? String(Math.round(value * 1000) / 1000) : text;
}

function changeOption(control, value) {
  const preset = page.presetValues[control.option];
  const same = control.kind === 'colour' ? value.toLowerCase() === preset.toLowerCase() : value === preset;
  if (same) delete page.changed[control.option];
  else page.changed[control.option] = value;
  control.shown.textContent = shownValue(value, control);
  showCommand();
  requestDesign();
}

// The look options as velunda-tool fur takes them: the preset, then what
// was changed, in the controls' order, then the grooming's; the length map
// named by its file's name, or (for the worker) as the worker keeps it.
function lookOptions(forWorker = false) {
  const words = ['--preset', page.preset];
  for (const control of lookControls) {
    if (control.option in page.changed) words.push('--' + control.option, page.changed[control.option]);
  }
  if (page.lengthMap) words.push('--length-map', forWorker ? kWorkerLengthMap : page.lengthMap);
  if (page.byThickness) words.push('--length-by', 'thickness');
  return words;
}

// The command that makes the maps on screen: from the sample torus's
// folder, or from the person's folder, named by a word they replace with
// theirs (FOLDER: the one holding the model they loaded as testobj.msh).
// Maps of their own on screen are no design: no command makes them. Each
// word is quoted as velunda-tool quotes the paths it names (the module's
// shell words).
function showCommand() {
  const options = lookOptions().map((word) => page.api.shellWord(word)).join(' ');
  const folder = !page.model ? '' : page.model.folder ? `the folder ${page.model.folder}`
    : page.model.name === facts().meshFile ? `the folder your ${facts().meshFile} is in`
    : `a folder with ${page.model.name} in it as ${facts().meshFile}`;
  let text = page.model ? `velunda-tool fur FOLDER ${options}  # FOLDER: ${folder}` : `velunda-tool fur my-fur ${options}`;
  if (!page.mapsAreDesigned) {
    text = '# the maps on the model are the ones you loaded; change a control to design a coat' +
           (page.model ? `, which velunda-tool fur FOLDER then makes from ${folder}` : '');
  }
  document.getElementById('command').textContent = text;
}

// Asks for the design of the controls as they are now. It waits behind
// the one the worker is making, replacing any request already waiting;
// its time is taken from the first change it answers. show: whether its
// maps go on the model (the first design's are the sample's already).
function requestDesign(show = true) {
  const askedAt = designs.waiting ? designs.waiting.askedAt : performance.now();
  designs.waiting = {id: designs.nextId++, options: lookOptions(true).join(' '), askedAt, show};
  document.getElementById('design-time').textContent = designs.running ? 'designing…' : '';
  if (!designs.running) sendDesign();
}

function sendDesign() {
  designs.running = designs.waiting;
  designs.waiting = null;
  page.designer.postMessage({id: designs.running.id, options: designs.running.options});
}

// Puts an answered design's maps on the model (only the textures whose
// maps changed) and, when no newer request waits, says how long it took.
async function designAnswered(answer) {
  const request = designs.running;
  designs.running = null;
  if (designs.waiting) sendDesign();
  const newest = !designs.waiting && !designs.running;
  designs.error = answer.error;
  // A design whose maps are those shown already has its picture at once.
  let redrawn = false;
  if (!answer.error) {
    Object.assign(designs.files, answer.files);
    if (request.show) {
      redrawn = showDesign(answer.files);
      designs.shown.push(request.options);
    }
  }
  if (newest) {
    if (!answer.error && request.show) noteDesign(answer.notes);
    document.getElementById('design-error').textContent = designError(answer.error);
    setDownload(answer.error ? 'a value is refused (below)' : '');
    if (answer.error) document.getElementById('design-time').textContent = '';
  }
  if (!answer.error && request.show) {
    if (redrawn) await whenFrameShown();
    page.lastDesignMs = performance.now() - request.askedAt;
    if (newest && !designs.running) {
      document.getElementById('design-time').textContent = `new coat in ${Math.round(page.lastDesignMs)} ms`;
    }
  }
  if (!designs.running) for (const resolve of designs.idle.splice(0)) resolve();
}

// A design's refusal as the person reads it: the worker names the length
// map by the name it keeps it under, the person knows it by their file's.
function designError(text) {
  const kept = `--length-map ${kWorkerLengthMap}:`;
  return page.lengthMap && text.startsWith(kept) ? `--length-map ${page.lengthMap}:${text.slice(kept.length)}` : text;
}

// Writes the maps into the viewer's folder and builds again the layer
// textures they reach: a layer's own map, or the colour map, which every
// layer carries. When the maps shown were a person's own, all seven go.
// Returns whether a texture changed (and so a frame is on its way).
function showDesign(changed) {
  const files = page.mapsAreDesigned ? changed : designs.files;
  const mapNames = facts().mapNames;
  const colourMap = mapNames[mapNames.length - 1];
  const allLayers = (1 << (mapNames.length - 1)) - 1;
  let layers = 0;
  for (const [name, bytes] of Object.entries(files)) {
    FS.writeFile('/' + mapPath(name), bytes);
    layers |= name === colourMap ? allLayers : 1 << mapNames.indexOf(name);
  }
  page.mapsAreDesigned = true;
  showCommand();
  if (layers) page.api.rebuildLayers(layers);
  return layers !== 0;
}

// Download is offered only when the controls' design can be made; reason
// says why not.
function setDownload(reason) {
  document.getElementById('download').disabled = reason !== '';
  document.getElementById('download-why').textContent = reason ? `Download: ${reason}` : '';
}

function designerIdle() {
  return designs.running ? new Promise((resolve) => designs.idle.push(resolve)) : Promise.resolve();
}

async function downloadMaps() {
  await designerIdle();
  if (designs.error) return;
  // The maps on screen: those the viewer reads, designed or the person's own.
  const files = facts().mapNames.map((name) => ({name: mapPath(name), bytes: FS.readFile('/' + mapPath(name))}));
  const zip = await zipFiles(files);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([zip], {type: 'application/zip'}));
  link.download = `velunda-fur-${page.preset}.zip`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// What the page's tests and benchmark reach: the start, the frames shown
// and the designer's last time.
window.velunda = {
  ready: new Promise((resolve) => { page.readyResolve = resolve; }),
  // Resolves once the designer's controls are set up and its first design made.
  designerReady: new Promise((resolve) => { page.designerResolve = resolve; }),
  whenFrameShown,
  // Resolves once every frame asked for so far has been shown.
  settled: () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))),
  framesShown: () => Module.framesShown || 0,
  lastDesignMs: () => page.lastDesignMs,
  // Resolves once the designer has answered every request made so far.
  designerIdle,
  // The options of each design put on the model so far.
  designsShown: () => designs.shown,
  useFiles,
};

setUpDrops();
