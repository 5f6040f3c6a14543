// The page in a real browser (Debian's Chromium, headless, over 127.0.0.1):
// the same picture as the desktop's velunda-tool snapshot of the same files,
// at the start and after real mouse drags; the person's own model and a
// broken map; and the fur designer's maps against velunda-tool fur's.
import {after, before, describe, test as nodeTest} from 'node:test';
import assert from 'node:assert/strict';
import {cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {canvasPicture, openViewer, pictureDifference, repo, runTool, startBrowser, startServer} from './browser.mjs';
import {unzip} from './zip.mjs';

const sampleDir = process.env.VELUNDA_WEB_ASSETS || join(repo, 'build-web/assets');
const mapNames = ['fur01.bmp', 'fur02.bmp', 'fur03.bmp', 'fur04.bmp', 'fur05.bmp', 'fur06.bmp', 'torus.bmp'];

let server, url, browser, scratch;

// Each test takes seconds; one that hangs fails instead of stalling the run.
const test = (name, body) => nodeTest(name, {timeout: 60000}, body);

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
  const difference = await pictureDifference(browser, url, await canvasPicture(page), expectedPng);
  assert.ok(difference.over8 < 0.01 && difference.over32 < 0.001,
            `${what}: ${JSON.stringify(difference)} of the pixels differ (by more than 8, by more than 32)`);
}

async function assertOtherPicture(page, otherPng, what) {
  const difference = await pictureDifference(browser, url, await canvasPicture(page), otherPng);
  assert.ok(difference.over32 > 0.05, `${what}: only ${JSON.stringify(difference)} of the pixels differ`);
}

// Drops files on the page as a person's drag would, each {name, bytes}.
async function dropFiles(page, files) {
  const transfer = await page.evaluateHandle((list) => {
    const data = new DataTransfer();
    for (const file of list) data.items.add(new File([Uint8Array.from(atob(file.bytes), (c) => c.charCodeAt(0))], file.name));
    return data;
  }, files.map((file) => ({name: file.name, bytes: Buffer.from(file.bytes).toString('base64')})));
  await page.dispatchEvent('#drop', 'drop', {dataTransfer: transfer});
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
      const box = await page.locator('#canvas').boundingBox();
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
    const slider = await page.locator('h1').boundingBox();
    await page.mouse.move(slider.x + 5, slider.y + 5);
    await page.mouse.down();
    const box = await page.locator('#canvas').boundingBox();
    await page.mouse.move(box.x + 250, box.y + 250, {steps: 10});
    await page.mouse.up();
    await page.evaluate(() => window.velunda.settled());
    await assertSamePicture(page, snapshot(sampleDir), 'after a drag on the heading');
    await page.close();
  });
});

describe('the person\'s own files', () => {
  test('a dropped .msh from velunda-tool import shows that model', async () => {
    const imported = join(scratch, 'wuson');
    runTool('import', '/usr/share/assimp/models/OBJ/WusonOBJ.obj', imported);
    const expectedDir = join(scratch, 'wuson-with-sample-maps');
    cpSync(sampleDir, expectedDir, {recursive: true});
    cpSync(join(imported, 'testobj.msh'), join(expectedDir, 'testobj.msh'));

    const {page, notices} = await openViewer(browser, url);
    await dropFiles(page, [{name: 'wuson.msh', bytes: readFileSync(join(imported, 'testobj.msh'))}]);
    await assertSamePicture(page, snapshot(expectedDir), 'the imported model');
    assert.match(await page.textContent('#status'), /wuson\.msh shown/);
    assert.deepEqual(notices, []);
    await page.close();
  });

  test('a picked viewer folder replaces the model and every map', async () => {
    const folder = join(scratch, 'wuson-tiger');
    runTool('import', '/usr/share/assimp/models/OBJ/WusonOBJ.obj', folder, '--preset', 'tiger');
    const {page, notices} = await openViewer(browser, url);
    await page.setInputFiles('#pick-folder', folder);
    await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('The sample'));
    await page.evaluate(() => window.velunda.settled());
    assert.equal(await page.textContent('#status'), '7 maps replaced; testobj.msh shown');
    await assertSamePicture(page, snapshot(folder), 'the imported folder');
    assert.deepEqual(notices, []);
    await page.close();
  });

  test('a broken bitmap shows the box with its text and the rest of the scene stays', async () => {
    const {page, notices} = await openViewer(browser, url);
    const goodColour = readFileSync(join(sampleDir, 'maps/torus.bmp'));
    await dropFiles(page, [
      {name: 'fur03.bmp', bytes: Buffer.from('BM this is not a bitmap')},
      {name: 'torus.bmp', bytes: goodColour.subarray(0, 1000)},  // cut short
    ]);
    assert.deepEqual(notices, [{type: 'alert', message: 'Could not load bmp file.'},
                               {type: 'alert', message: 'Could not load bmp file.'}]);
    await assertSamePicture(page, snapshot(sampleDir), 'after two broken maps');
    assert.match(await page.textContent('#status'), /fur03\.bmp: cannot be used/);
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
    await page.setInputFiles('#pick-files', file);
    await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('The sample'));
    assert.equal(await page.textContent('#status'),
                 'big.msh has 600000 triangles, more than the 500000 a browser tab can hold: make a lighter one ' +
                 'with velunda-tool import --max-triangles 500000');
    await assertSamePicture(page, snapshot(sampleDir), 'after the refused model');
    await page.close();
  });
});

describe('the fur designer', () => {
  // The zip the download button gives, as {name: bytes}.
  async function downloadMaps(page) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    const saved = join(scratch, `maps-${Date.now()}.zip`);
    await download.saveAs(saved);
    return unzip(readFileSync(saved));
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
    await page.selectOption('#preset', 'leopard');
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await page.evaluate(() => window.velunda.settled());
    assert.equal(await page.textContent('#command'), 'velunda-tool fur my-fur --preset leopard');
    const out = toolMaps(['--preset', 'leopard']);
    assertSameMaps(await downloadMaps(page), out, 'leopard');
    cpSync(join(sampleDir, 'testobj.msh'), join(out, 'testobj.msh'));
    await assertSamePicture(page, snapshot(out), 'the leopard coat');
    await page.close();
  });

  test('a control changes the picture, and its command line gives the same maps', async () => {
    const {page} = await openViewer(browser, url);
    const before = await canvasPicture(page);
    await page.fill('#look-base-colour', '#2050e0');
    await page.fill('#look-length', '2.5');
    await page.waitForFunction(() => window.velunda.lastDesignMs() !== null);
    await page.evaluate(() => window.velunda.settled());
    await assertOtherPicture(page, before, 'a blue, shorter coat');
    const command = await page.textContent('#command');
    assert.equal(command, "velunda-tool fur my-fur --preset ginger-tabby --length 2.5 --base-colour '#2050e0'");
    const options = ['--preset', 'ginger-tabby', '--length', '2.5', '--base-colour', '#2050e0'];
    assertSameMaps(await downloadMaps(page), toolMaps(options), 'the changed look');
    await page.close();
  });
});
