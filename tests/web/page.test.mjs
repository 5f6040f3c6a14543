// The page in a real browser (Debian's Chromium headless, or Firefox ESR in
// a window, as VELUNDA_BROWSER says; over 127.0.0.1): the same picture as
// the desktop's velunda-tool snapshot of the same files, at the start and
// after real mouse drags; the person's own model and a broken map; and the
// fur designer's maps against velunda-tool fur's.
import {after, before, describe, test as nodeTest} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {boxOf, browserName, canvasPicture, openViewer, pageDir, pictureDifference, repo, runTool, setControl, startBrowser,
        startServer, textOf} from './browser.mjs';
import {unzip} from './zip.mjs';

const sampleDir = process.env.VELUNDA_WEB_ASSETS || join(repo, 'build-web/assets');
const mapNames = ['fur01.bmp', 'fur02.bmp', 'fur03.bmp', 'fur04.bmp', 'fur05.bmp', 'fur06.bmp', 'torus.bmp'];

let server, url, browser, scratch;

// Each test takes seconds; one that hangs fails instead of stalling the run.
const test = (name, options, body) => (body ? nodeTest(name, {timeout: 60000, ...options}, body)
                                             : nodeTest(name, {timeout: 60000}, options));

before(async () => {
  ({server, url} = await startServer());
  browser = await startBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'velunda-web-test-'));
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(scratch, {recursive: true, force: true});
});

// velunda-tool snapshot of folder with the given extra options, PNG bytes.
function snapshot(folder, ...options) {
  const out = join(scratch, `snapshot-${Date.now()}-${Math.random()}.png`);
  runTool('snapshot', folder, out, ...options);
  return readFileSync(out);
}

// The page's canvas against the desktop's picture: the same picture, not
// bit for bit (two rasterisers differ on the fur fringe at the silhouette).
async function assertSamePicture(page, expectedPng, what) {
  const shown = await canvasPicture(page);
  const difference = await pictureDifference(browser, url, shown, expectedPng);
  const same = difference.over8 < 0.01 && difference.over32 < 0.001;
  // The two pictures are kept to look at only when they differ.
  const kept = join(tmpdir(), `velunda-web-${browserName}-${what.replace(/\W+/g, '-')}`);
  if (!same) writeFileSync(kept + '-page.png', shown), writeFileSync(kept + '-desktop.png', expectedPng);
  assert.ok(same, `${what}: ${JSON.stringify(difference)} of the pixels differ (by more than 8, by more than 32); ` +
                  `the pictures are ${kept}-page.png and -desktop.png`);
}

async function assertOtherPicture(page, otherPng, what) {
  const difference = await pictureDifference(browser, url, await canvasPicture(page), otherPng);
  assert.ok(difference.over32 > 0.05, `${what}: only ${JSON.stringify(difference)} of the pixels differ`);
}

// Drops files on the element of the page that selector names, as a
// person's drag would, each {name, bytes}.
async function dropOn(page, selector, files) {
  await page.evaluate((where, list) => {
    const data = new DataTransfer();
    for (const file of list) data.items.add(new File([Uint8Array.from(atob(file.bytes), (c) => c.charCodeAt(0))], file.name));
    document.querySelector(where).dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
  }, selector, files.map((file) => ({name: file.name, bytes: Buffer.from(file.bytes).toString('base64')})));
}

// Drops the viewer's files on the page and waits for what it says of them.
async function dropFiles(page, files) {
  await dropOn(page, '#drop', files);
  await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('The sample'));
  await page.evaluate(() => window.velunda.settled());
}

describe('the start', () => {
  test('shows the sample torus as velunda-tool snapshot draws it', async () => {
    const {page, notices} = await openViewer(browser, url);
    await assertSamePicture(page, snapshot(sampleDir), 'start view');
    assert.deepEqual(notices, []);
    await page.close();
  });
});

describe('mouse drags', () => {
  // Each drag is pressed at (from) on the canvas and moved in steps to (to);
  // the desktop picture is the snapshot of the same turn or zoom.
  const drags = [
    {what: 'left drag turns', button: 'left', from: [200, 200], to: [260, 230], options: ['--turn', '60,30']},
    {what: 'left drag up and left', button: 'left', from: [300, 300], to: [255, 210], options: ['--turn', '-45,-90']},
    {what: 'right drag down zooms in', button: 'right', from: [250, 200], to: [270, 240], options: ['--zoom', '40']},
    {what: 'middle drag up zooms out', button: 'middle', from: [250, 300], to: [250, 250], options: ['--zoom', '-50']},
  ];
  for (const drag of drags) {
    test(drag.what, async () => {
      const {page} = await openViewer(browser, url);
      const box = await boxOf(page, '#canvas');
      const at = ([x, y]) => [Math.round(box.x) + x, Math.round(box.y) + y];
      await page.mouse.move(...at(drag.from));
      await page.mouse.down({button: drag.button});
      await page.mouse.move(...at(drag.to), {steps: 7});
      await page.mouse.up({button: drag.button});
      await page.evaluate(() => window.velunda.settled());
      await assertSamePicture(page, snapshot(sampleDir, ...drag.options), drag.what);
      await page.close();
    });
  }

  test('a drag that starts off the canvas leaves the view alone', async () => {
    const {page} = await openViewer(browser, url);
    const slider = await boxOf(page, 'h1');
    await page.mouse.move(slider.x + 5, slider.y + 5);
    await page.mouse.down();
    const box = await boxOf(page, '#canvas');
    await page.mouse.move(box.x + 250, box.y + 250, {steps: 10});
    await page.mouse.up();
    await page.evaluate(() => window.velunda.settled());
    await assertSamePicture(page, snapshot(sampleDir), 'after a drag on the heading');
    await page.close();
  });
});

describe('the person\'s own files', () => {
  // It wears the controls' coat (the sample's preset), painted on its body
  // as velunda-tool fur paints it on a folder that holds it.
  test('a dropped .msh from velunda-tool import shows that model', async () => {
    const imported = join(scratch, 'wuson');
    runTool('import', '/usr/share/assimp/models/OBJ/WusonOBJ.obj', imported);
    const expectedDir = join(scratch, 'wuson-in-the-sample-coat');
    cpSync(imported, expectedDir, {recursive: true});
    runTool('fur', expectedDir, '--preset', 'ginger-tabby');

    const {page, notices} = await openViewer(browser, url);
    await dropFiles(page, [{name: 'wuson.msh', bytes: readFileSync(join(imported, 'testobj.msh'))}]);
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await page.evaluate(() => window.velunda.settled());
    await assertSamePicture(page, snapshot(expectedDir), 'the imported model');
    assert.match(await textOf(page, '#status'), /wuson\.msh shown/);
    assert.deepEqual(notices, []);
    await page.close();
  });

  test('a picked viewer folder replaces the model and every map', async () => {
    const folder = join(scratch, 'wuson-tiger');
    runTool('import', '/usr/share/assimp/models/OBJ/WusonOBJ.obj', folder, '--preset', 'tiger');
    const {page, notices} = await openViewer(browser, url);
    // The folder's files picked (a folder picker is the same files, each
    // with its place in the folder).
    const picked = [join(folder, 'testobj.msh'), ...readdirSync(join(folder, 'maps')).map((name) => join(folder, 'maps', name))];
    await (await page.$('#pick-files')).uploadFile(...picked);
    await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('The sample'));
    await page.evaluate(() => window.velunda.settled());
    assert.equal(await textOf(page, '#status'), '7 maps replaced; testobj.msh shown');
    await assertSamePicture(page, snapshot(folder), 'the imported folder');
    assert.deepEqual(notices, []);
    await page.close();
  });

  test('broken bitmaps are named in one notice and the rest of the scene stays', async () => {
    const {page, notices} = await openViewer(browser, url);
    const goodColour = readFileSync(join(sampleDir, 'maps/torus.bmp'));
    await dropFiles(page, [
      {name: 'fur03.bmp', bytes: Buffer.from('BM this is not a bitmap')},
      {name: 'torus.bmp', bytes: goodColour.subarray(0, 1000)},  // cut short
    ]);
    assert.deepEqual(notices, [{type: 'alert', message: 'Could not load these bmp files: fur03.bmp, torus.bmp. ' +
                                                        'The maps shown before stay.'}]);
    await assertSamePicture(page, snapshot(sampleDir), 'after two broken maps');
    assert.match(await textOf(page, '#status'), /fur03\.bmp: cannot be used/);
    await page.close();
  });

  test('a model too large for a browser tab is refused with one line', async () => {
    // Three corners named over and over: 600000 triangles in a few MB.
    const faces = 600000;
    const text = 'NAME big\nVERTICES 3\n\nVERTEX 0 0 0 0 0 1\nVERTEX 10 0 0 0 0 1\nVERTEX 0 10 0 0 0 1\n' +
                 'UVCOORDS 1\n\nUV 0 0\nFACES ' + faces + '\n\n' + 'FACE 1 2 3 1 1 1\n'.repeat(faces);
    const file = join(scratch, 'big.msh');
    writeFileSync(file, text);
    const {page} = await openViewer(browser, url);
    await (await page.$('#pick-files')).uploadFile(file);
    await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('The sample'));
    assert.equal(await textOf(page, '#status'),
                 'big.msh has 600000 triangles, more than the 500000 a browser tab can hold: make a lighter one ' +
                 'with velunda-tool import big.msh FOLDER --max-triangles 500000');
    await assertSamePicture(page, snapshot(sampleDir), 'after the refused model');
    await page.close();
  });
});

describe('a file too large to read', () => {
  test('a .msh over 2 GB is refused in one line and the model shown stays', async () => {
    const {page} = await openViewer(browser, url);
    // 2049 MB made of one megabyte named over and over: the browser holds
    // the megabyte once.
    await page.evaluate(() => {
      const megabyte = new Uint8Array(2 ** 20);
      const huge = new File([new Blob(new Array(2049).fill(megabyte))], 'testobj.msh');
      const data = new DataTransfer();
      data.items.add(huge);
      document.getElementById('drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
    });
    await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('The sample'));
    assert.equal(await textOf(page, '#status'),
                 'testobj.msh: 2049 MB, more than the 2047 MB a browser tab reads of one file; ' +
                 'the model shown before stays');
    await assertSamePicture(page, snapshot(sampleDir), 'after the refused file');
    await page.close();
  });
});

describe('the fur designer', () => {
  // The zip the download button gives, as {name: bytes}: the file its link
  // carries, taken as the link is clicked.
  async function downloadMaps(page) {
    await page.evaluate(() => {
      window.testDownload = new Promise((resolve) => {
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
          HTMLAnchorElement.prototype.click = click;
          const name = this.download;
          fetch(this.href).then((response) => response.blob()).then((blob) => {
            const reader = new FileReader();
            reader.onload = () => resolve({name, data: reader.result.split(',')[1]});
            reader.readAsDataURL(blob);
          });
        };
      });
    });
    await page.click('#download');
    const {name, data} = await page.evaluate(() => window.testDownload);
    assert.match(name, /^velunda-fur-[\w-]+\.zip$/);
    return unzip(Buffer.from(data, 'base64'));
  }

  function toolMaps(options) {
    const out = join(scratch, `fur-${Date.now()}-${Math.random()}`);
    runTool('fur', out, ...options);
    return out;
  }

  function assertSameMaps(zipped, folder, what) {
    assert.deepEqual(Object.keys(zipped).sort(), mapNames.map((name) => 'maps/' + name).sort(), what);
    for (const name of mapNames) {
      assert.ok(zipped['maps/' + name].equals(readFileSync(join(folder, 'maps', name))), `${what}: ${name} differs`);
    }
  }

  test('a preset\'s downloaded maps are velunda-tool fur\'s, and the coat on the model is theirs', async () => {
    const {page} = await openViewer(browser, url);
    await page.select('#preset', 'leopard');
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await page.evaluate(() => window.velunda.settled());
    assert.equal(await textOf(page, '#command'), 'velunda-tool fur my-fur --preset leopard');
    const out = toolMaps(['--preset', 'leopard']);
    assertSameMaps(await downloadMaps(page), out, 'leopard');
    cpSync(join(sampleDir, 'testobj.msh'), join(out, 'testobj.msh'));
    await assertSamePicture(page, snapshot(out), 'the leopard coat');
    await page.close();
  });

  // The person's own folder (an import of the duck): before any change
  // Download gives the folder's own maps, those on screen; a preset is then
  // painted on the duck's body, and the command shown, run on a copy of the
  // folder, writes the downloaded maps byte for byte. A lone .msh is
  // dressed at once in the controls' coat, again as the command dresses it.
  test('on the person\'s own model the design is velunda-tool fur\'s on their folder', async () => {
    const folder = join(scratch, 'duck-own');
    runTool('import', '/usr/share/assimp/models/Collada/duck.dae', folder, '--preset', 'leopard');
    const {page} = await openViewer(browser, url);
    const picked = [join(folder, 'testobj.msh'), ...mapNames.map((name) => join(folder, 'maps', name))];
    await (await page.$('#pick-files')).uploadFile(...picked);
    await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('The sample'));
    await page.evaluate(() => window.velunda.settled());
    assertSameMaps(await downloadMaps(page), folder, 'the folder\'s own maps, before any change');
    assert.match(await textOf(page, '#command'), /the maps on the model are the ones you loaded/);
    await page.select('#preset', 'tiger');
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await page.evaluate(() => window.velunda.settled());
    const command = await textOf(page, '#command');
    assert.equal(command, 'velunda-tool fur FOLDER --preset tiger  # FOLDER: the folder your testobj.msh is in');
    const copy = join(scratch, 'duck-own-tiger');
    cpSync(folder, copy, {recursive: true});
    runTool('fur', copy, '--preset', 'tiger');
    assertSameMaps(await downloadMaps(page), copy, 'tiger on the duck');
    await assertSamePicture(page, snapshot(copy), 'tiger on the duck');
    await page.close();

    const lone = await openViewer(browser, url);
    await dropFiles(lone.page, [{name: 'duck.msh', bytes: readFileSync(join(folder, 'testobj.msh'))}]);
    await lone.page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await lone.page.evaluate(() => window.velunda.settled());
    assert.equal(await textOf(lone.page, '#command'),
                 'velunda-tool fur FOLDER --preset ginger-tabby  # FOLDER: a folder with duck.msh in it as testobj.msh');
    const dressed = join(scratch, 'duck-own-tabby');
    cpSync(folder, dressed, {recursive: true});
    rmSync(join(dressed, 'maps'), {recursive: true});
    runTool('fur', dressed, '--preset', 'ginger-tabby');
    assertSameMaps(await downloadMaps(lone.page), dressed, 'the sample coat on the lone duck');
    await lone.page.close();
  });

  test('a seed above 2^53 gives the desktop\'s maps, and a seed too large the desktop\'s range', async () => {
    const {page} = await openViewer(browser, url);
    const seed = '9007199254740993';  // 2^53 + 1: a double would make it 2^53
    await setControl(page, '#look-seed', seed);
    assertSameMaps(await downloadMaps(page), toolMaps(['--preset', 'ginger-tabby', '--seed', seed]), 'seed 2^53 + 1');
    await setControl(page, '#look-seed', '9223372036854775808');
    await page.waitForFunction(() => document.getElementById('design-error').textContent !== '');
    assert.match(await textOf(page, '#design-error'), /from 0 to 9223372036854775807, not '9223372036854775808'/);
    await page.close();
  });

  test('while a value is refused, Download is off with the reason, and no old time is shown', async () => {
    const {page} = await openViewer(browser, url);
    await setControl(page, '#look-length', '2');
    await page.waitForFunction(() => /new coat in \d+ ms/.test(document.getElementById('design-time').textContent));
    await setControl(page, '#look-seed', '-1');
    await page.waitForFunction(() => document.getElementById('download').disabled);
    assert.match(await textOf(page, '#download-why'), /refused/);
    assert.match(await textOf(page, '#design-error'), /--seed/);
    assert.equal(await textOf(page, '#design-time'), '');
    await setControl(page, '#look-seed', '3');
    await page.waitForFunction(() => !document.getElementById('download').disabled);
    assert.equal(await textOf(page, '#download-why'), '');
    assertSameMaps(await downloadMaps(page), toolMaps(['--preset', 'ginger-tabby', '--length', '2', '--seed', '3']),
                   'after the refusal');
    await page.close();
  });

  test('a design that changes no map still ends, and Download gives its maps', async () => {
    const {page} = await openViewer(browser, url);
    await page.select('#preset', 'ginger-tabby');  // the one shown: the worker finds every map the same
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    assertSameMaps(await downloadMaps(page), toolMaps(['--preset', 'ginger-tabby']), 'the sample coat');
    await page.close();
  });

  test('a control changes the picture, and its command line gives the same maps', async () => {
    const {page} = await openViewer(browser, url);
    const before = await canvasPicture(page);
    await setControl(page, '#look-base-colour', '#2050e0');
    await setControl(page, '#look-length', '2.5');
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await page.evaluate(() => window.velunda.settled());
    await assertOtherPicture(page, before, 'a blue, shorter coat');
    const command = await textOf(page, '#command');
    assert.equal(command, "velunda-tool fur my-fur --preset ginger-tabby --length 2.5 --base-colour '#2050e0'");
    const options = ['--preset', 'ginger-tabby', '--length', '2.5', '--base-colour', '#2050e0'];
    assertSameMaps(await downloadMaps(page), toolMaps(options), 'the changed look');
    await page.close();
  });

  // A 24-bit BMP, black on its left half and white on its right.
  function halfBlackBmp(path) {
    const size = 64, row = size * 3, pixels = Buffer.alloc(row * size);
    for (let y = 0; y < size; y++) pixels.fill(255, y * row + row / 2, (y + 1) * row);
    const header = Buffer.alloc(54);
    header.write('BM', 0);
    header.writeUInt32LE(54 + pixels.length, 2);
    header.writeUInt32LE(54, 10);
    header.writeUInt32LE(40, 14);
    header.writeInt32LE(size, 18);
    header.writeInt32LE(size, 22);
    header.writeUInt16LE(1, 26);
    header.writeUInt16LE(24, 28);
    header.writeUInt32LE(pixels.length, 34);
    writeFileSync(path, Buffer.concat([header, pixels]));
  }

  test('the comb, its angle and a length map groom the coat as velunda-tool fur does', async () => {
    const {page} = await openViewer(browser, url);
    const before = await canvasPicture(page);
    // A file name a shell must have quoted: the command line shows it as velunda-tool would.
    const lengthMap = join(scratch, "it's half.bmp");
    halfBlackBmp(lengthMap);
    await setControl(page, '#look-comb', 'v');
    await setControl(page, '#look-comb-angle', '40');
    await (await page.$('#length-map')).uploadFile(lengthMap);
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await page.evaluate(() => window.velunda.settled());
    await page.waitForFunction(() => document.getElementById('command').textContent.includes('half.bmp'));
    await page.evaluate(() => window.velunda.settled());
    // Shorter fur and strands that lean change the fringe and the shading
    // more than the colours: many pixels a little.
    const difference = await pictureDifference(browser, url, await canvasPicture(page), before);
    assert.ok(difference.over8 > 0.05, `the groomed coat: only ${JSON.stringify(difference)} of the pixels differ`);
    assert.equal(await textOf(page, '#command'),
                 "velunda-tool fur my-fur --preset ginger-tabby --comb v --comb-angle 40 --length-map 'it'\\''s half.bmp'");
    const options = ['--preset', 'ginger-tabby', '--comb', 'v', '--comb-angle', '40', '--length-map', lengthMap];
    assertSameMaps(await downloadMaps(page), toolMaps(options), 'the groomed look');
    // A model direction on the page's tiling map is refused in one line.
    await setControl(page, '#look-comb', 'down');
    await page.waitForFunction(() => document.getElementById('design-error').textContent.includes('direction of the model'));
    await page.close();
  });

  // The length map's own place in the designer: an image dropped there
  // grooms the coat as the picked one does (the desktop's maps), and is not
  // taken for the viewer's files; more than one file is refused in one line
  // where the designer says what it refuses.
  test('a grey image dropped on the length map\'s place grooms the coat as velunda-tool fur does', async () => {
    const {page} = await openViewer(browser, url);
    const lengthMap = join(scratch, 'dropped half.bmp');
    halfBlackBmp(lengthMap);
    const bytes = readFileSync(lengthMap);
    await dropOn(page, '#length-map-drop', [{name: 'dropped half.bmp', bytes}]);
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await page.evaluate(() => window.velunda.designerIdle());
    assert.equal(await textOf(page, '#command'), "velunda-tool fur my-fur --preset ginger-tabby --length-map 'dropped half.bmp'");
    assert.equal(await page.$eval('#length-map', (input) => input.files[0]?.name), 'dropped half.bmp');
    assert.match(await textOf(page, '#status'), /^The sample torus/, 'the viewer took the image for its files');
    assertSameMaps(await downloadMaps(page), toolMaps(['--preset', 'ginger-tabby', '--length-map', lengthMap]),
                   'the dropped length map');
    await dropOn(page, '#length-map-drop', [{name: 'a.bmp', bytes}, {name: 'b.bmp', bytes}]);
    await page.waitForFunction(() => document.getElementById('design-error').textContent.includes('one grey image'));
    assert.match(await textOf(page, '#command'), /--length-map 'dropped half.bmp'$/);
    // The next drop of one image is taken, and the refusal goes.
    await dropOn(page, '#length-map-drop', [{name: 'again.bmp', bytes}]);
    await page.waitForFunction(() => document.getElementById('command').textContent.endsWith('--length-map again.bmp'));
    await page.evaluate(() => window.velunda.designerIdle());
    assert.equal(await textOf(page, '#design-error'), '');
    // A file that is no image is refused by the designer, naming the file.
    await dropOn(page, '#length-map-drop', [{name: 'notes.txt', bytes: Buffer.from('not an image\n')}]);
    await page.waitForFunction(() => document.getElementById('download').disabled);
    assert.equal(await textOf(page, '#design-error'), '--length-map notes.txt: is not a PNG, JPEG or BMP image');
    await page.click('#length-map-clear');
    await page.waitForFunction(() => document.getElementById('command').textContent === 'velunda-tool fur my-fur --preset ginger-tabby');
    await page.close();
  });

  // What the designer notes the status line says in velunda-tool fur's own
  // words: the tiger's comb left out on the sample torus's tiling map, and
  // what the length by thickness shortened on an imported duck's body.
  test('the status line says what the design noted, as velunda-tool fur\'s line does', async () => {
    const {page} = await openViewer(browser, url);
    await page.select('#preset', 'tiger');
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('New coat:'));
    // On a folder without a model, whose map tiles as the sample torus's does.
    const desktop = runTool('fur', join(scratch, 'notes-maps'), '--preset', 'tiger');
    const [, left, right] = desktop.match(/(the preset's comb \S+ left out, as )the map of .*? tiles as the sample torus's does( \(--comb[^)]*\))/);
    assert.equal(await textOf(page, '#status'), 'The sample torus. Drag on it to turn it, drop your own files below. ' +
                 `New coat: ${left}the page's map tiles as the sample torus's does${right}.`);
    await page.select('#preset', 'ginger-tabby');
    await page.waitForFunction(() => !document.getElementById('status').textContent.includes('New coat:'));
    assert.equal(await textOf(page, '#status'), 'The sample torus. Drag on it to turn it, drop your own files below.');

    const folder = join(scratch, 'notes-duck');
    runTool('import', '/usr/share/assimp/models/Collada/duck.dae', folder, '--quiet');
    await dropFiles(page, [{name: 'testobj.msh', bytes: readFileSync(join(folder, 'testobj.msh'))}]);
    await page.click('#length-by-thickness');
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('New coat: length by thickness'));
    const said = runTool('fur', folder, '--length-by', 'thickness').match(/length by thickness: [^;]*/);
    assert.ok(said, 'the desktop says what the thickness shortened');
    const status = await textOf(page, '#status');
    assert.ok(status.endsWith(`New coat: ${said[0]}.`), `${status}\nagainst the desktop's: ${said[0]}`);
    await page.close();
  });
});

describe('a page that never blocks', () => {
  // The longest gap between the beats of a 5 ms timer on the page while
  // body runs: how long the page was kept from answering.
  async function longestBlock(page, body) {
    await page.evaluate(() => {
      window.beat = {last: performance.now(), longest: 0};
      window.beat.timer = setInterval(() => {
        const now = performance.now();
        window.beat.longest = Math.max(window.beat.longest, now - window.beat.last);
        window.beat.last = now;
      }, 5);
    });
    await body();
    return page.evaluate(() => { clearInterval(window.beat.timer); return window.beat.longest; });
  }

  test('a slider dragged with many input events never holds the page up, and the coat follows the thumb', async () => {
    const {page, consoleLines} = await openViewer(browser, url);
    const slider = await boxOf(page, '#look-thickness');
    const y = slider.y + slider.height / 2;
    const longest = await longestBlock(page, async () => {
      await page.mouse.move(slider.x + slider.width * 0.1, y);
      await page.mouse.down();
      await page.mouse.move(slider.x + slider.width * 0.6, y, {steps: 60});
      await page.mouse.up();
      await page.evaluate(() => window.velunda.designerIdle());
    });
    await page.evaluate(() => window.velunda.settled());
    const shown = await page.evaluate(() => window.velunda.designsShown());
    const value = await page.$eval('#look-thickness', (input) => input.value);
    // The page's goal is 50 ms on a quiet machine; the bound leaves room
    // for a busy two-core one.
    console.log(`longest block while dragging: ${longest.toFixed(1)} ms, ${shown.length} designs shown`);
    assert.ok(longest < 150, `the page was held up for ${longest.toFixed(1)} ms`);
    assert.ok(shown.length >= 2, `only ${shown.length} designs reached the model during the drag`);
    // The newest request wins: the 60 moves are not designed one by one.
    assert.ok(shown.length < 60, `${shown.length} designs for 60 moves`);
    assert.equal(shown.at(-1), `--preset ginger-tabby --thickness ${value}`);
    assert.deepEqual(consoleLines, []);
    await page.close();
  });

  test('a preset change at 4x CPU throttling reaches the picture quickly', {skip: browserName !== 'chromium'}, async () => {
    const {page} = await openViewer(browser, url);
    await page.emulateCPUThrottling(4);
    const times = [];
    for (const preset of ['tiger', 'leopard', 'calico']) {
      await page.evaluate(() => { window.designBefore = window.velunda.lastDesignMs(); });
      await page.select('#preset', preset);
      await page.waitForFunction(() => window.velunda.lastDesignMs() !== window.designBefore, {timeout: 20000});
      times.push(await page.evaluate(() => window.velunda.lastDesignMs()));
    }
    await page.emulateCPUThrottling(null);
    // The goal is 0.5 s on a quiet machine; the bound leaves room for a busy two-core one.
    console.log(`preset to picture at 4x throttling: ${times.map((t) => t.toFixed(0)).join(', ')} ms`);
    const median = [...times].sort((a, b) => a - b)[1];
    assert.ok(median < 1500, `preset changes took ${times.join(', ')} ms`);
    await page.close();
  });
});

describe('every screen', () => {
  test('the console stays clean on load and on a design', async () => {
    const {page, consoleLines} = await openViewer(browser, url);
    await page.select('#preset', 'tiger');
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await page.evaluate(() => window.velunda.settled());
    assert.deepEqual(consoleLines, []);
    assert.equal(await page.$eval('#loading', (bar) => bar.hidden), true);
    await page.close();
  });

  test('360 px wide: nothing scrolls sideways and the canvas fits', async () => {
    const {page} = await openViewer(browser, url, {viewport: {width: 360, height: 740, deviceScaleFactor: 1}});
    const widths = await page.evaluate(() => ({page: document.documentElement.scrollWidth,
                                               canvas: document.getElementById('canvas').getBoundingClientRect().right}));
    assert.ok(widths.page <= 360, `the page is ${widths.page} px wide`);
    assert.ok(widths.canvas <= 360, `the canvas reaches ${widths.canvas} px`);
    await page.close();
  });

  test('at a device pixel ratio of 2 the canvas holds twice the pixels: the desktop\'s picture at 1024', async () => {
    const {page} = await openViewer(browser, url, {viewport: {width: 1200, height: 900, deviceScaleFactor: 2}});
    assert.deepEqual(await page.$eval('#canvas', (canvas) => [canvas.width, canvas.height]), [1024, 1024]);
    await assertSamePicture(page, snapshot(sampleDir, '--size', '1024x1024'), 'at ratio 2');
    await page.close();
  });

  test('a touch drag turns the model as the mouse does', async () => {
    const {page} = await openViewer(browser, url);
    const box = await boxOf(page, '#canvas');
    const x = Math.round(box.x) + 200, y = Math.round(box.y) + 200;
    await page.touchscreen.touchStart(x, y);
    for (let step = 1; step <= 6; step++) await page.touchscreen.touchMove(x + 10 * step, y + 5 * step);
    await page.touchscreen.touchEnd();
    await page.evaluate(() => window.velunda.settled());
    await assertSamePicture(page, snapshot(sampleDir, '--turn', '60,30'), 'after a touch drag');
    await page.close();
  });
  test('a pen drag turns the model as the mouse does', {skip: browserName !== 'chromium'}, async () => {
    const {page} = await openViewer(browser, url);
    const box = await boxOf(page, '#canvas');
    const x = Math.round(box.x) + 200, y = Math.round(box.y) + 200;
    const input = await page.createCDPSession();
    const pen = (type, dx, dy, buttons) => input.send('Input.dispatchMouseEvent', {
      type, x: x + dx, y: y + dy, button: 'left', buttons, clickCount: type === 'mouseMoved' ? 0 : 1, pointerType: 'pen'});
    await pen('mousePressed', 0, 0, 1);
    for (let step = 1; step <= 6; step++) await pen('mouseMoved', 10 * step, 5 * step, 1);
    await pen('mouseReleased', 60, 30, 0);
    await page.evaluate(() => window.velunda.settled());
    await assertSamePicture(page, snapshot(sampleDir, '--turn', '60,30'), 'after a pen drag');
    await page.close();
  });
});

describe('a start that fails says why', () => {
  test('opened from disk, the status line says to serve the folder', async () => {
    const {page} = await openViewer(browser, pathToFileURL(join(pageDir, 'index.html')).href, {ready: false});
    await page.waitForFunction(() => document.getElementById('status').classList.contains('problem'));
    assert.match(await textOf(page, '#status'), /serve this folder, for example with \.\/web\.sh/);
    await page.close();
  });

  test('a file that does not download is named, with what to do', async () => {
    const failing = await startServer();
    failing.failing.add('/velunda.data');
    const {page} = await openViewer(browser, failing.url, {ready: false});
    await page.waitForFunction(() => document.getElementById('status').classList.contains('problem'));
    assert.equal(await textOf(page, '#status'),
                 'The page\'s file velunda.data did not load (404 Not Found): check the connection, then reload the page.');
    await page.close();
    failing.server.close();
  });

  test('without WebGL the status line says so', {skip: browserName !== 'chromium'}, async () => {
    const noWebGL = await startBrowser(['--disable-3d-apis']);
    try {
      const {page} = await openViewer(noWebGL, url, {ready: false});
      await page.waitForFunction(() => document.getElementById('status').classList.contains('problem'));
      assert.match(await textOf(page, '#status'), /^This browser gives the page no WebGL/);
    } finally {
      await noWebGL.close();
    }
  });
});

describe('loading', () => {
  test('a progress bar shows how much of the page\'s files has come', async () => {
    const slow = await startServer();
    let release;
    slow.held.set('/velunda.data', new Promise((ok) => { release = ok; }));
    const {page} = await openViewer(browser, slow.url, {ready: false});
    await page.waitForFunction(() => document.getElementById('loading').value > 0.1);
    const halfWay = await page.evaluate(() => ({bar: document.getElementById('loading').value,
                                                status: document.getElementById('status').textContent}));
    assert.ok(halfWay.bar < 0.9, `the bar stands at ${halfWay.bar} with half the data held back`);
    assert.equal(halfWay.status, 'Loading…');
    release();
    await page.evaluate(() => Promise.all([window.velunda.ready, window.velunda.designerReady]));
    assert.equal(await page.$eval('#loading', (bar) => bar.hidden), true);
    await page.close();
    slow.server.close();
  });

  test('a page once visited reloads without a network', async () => {
    const own = await startServer();
    const {page} = await openViewer(browser, own.url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    own.server.closeAllConnections();
    await new Promise((ok) => own.server.close(ok));
    await page.reload();
    await page.evaluate(() => Promise.all([window.velunda.ready, window.velunda.designerReady]));
    assert.match(await textOf(page, '#status'), /^The sample torus/);
    await assertSamePicture(page, snapshot(sampleDir), 'offline');
    await page.close();
  });

  test('web.sh\'s server says a taken port in one line and serves the gzipped files on the next', {skip: browserName !== 'chromium'}, async () => {
    const taken = createServer();
    await new Promise((ok) => taken.listen(0, '127.0.0.1', ok));
    const port = taken.address().port;
    const serving = spawn('python3', [join(repo, 'web/serve_page.py'), pageDir, String(port)], {stdio: ['ignore', 'pipe', 'pipe']});
    try {
      let said = '';
      serving.stdout.on('data', (data) => { said += data; });
      while (!said.includes('Velunda in the browser')) await new Promise((ok) => setTimeout(ok, 50));
      const lines = said.trim().split('\n');
      assert.equal(lines[0], `web.sh: port ${port} is taken (something else serves there); trying ${port + 1}`);
      const address = lines.at(-1).replace('Velunda in the browser: ', '');
      const response = await fetch(address + 'velunda.wasm', {headers: {'accept-encoding': 'gzip'}});
      assert.equal(response.headers.get('content-encoding'), 'gzip');
      assert.equal(response.headers.get('content-type'), 'application/wasm');
      assert.ok(Buffer.from(await response.arrayBuffer()).equals(readFileSync(join(pageDir, 'velunda.wasm'))));
    } finally {
      serving.kill();
      taken.close();
    }
  });
});
