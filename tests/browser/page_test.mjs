// The KALDRIX page in Debian's chromium, headless, driven by puppeteer-core: every run is also
// made by the native kaldrix on the same files, and the page must give the same text screens,
// the same pixels on its canvas and the same capture bytes; words, models and prints are made by
// kaldrix-pcx (beside KALDRIX) as well. Then the 1280 x 1024 run's time in
// the page beside the native in-process time, printed, not judged: a slow machine is no fault.
//
// Environment: KALDRIX (the native program), KALDRIX_TIMING (kaldrix-web-timing), SITE (the
// built page), WORK (an empty directory), CHROMIUM (default /usr/bin/chromium); SCREENSHOT, a
// PNG file to save the page in while it shows a drawing; BUILD, the module's build under test:
// `jspi` (the default), which the page must choose by itself in this browser, or `asyncify`,
// the fallback, which the page is told to take by its address.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const { KALDRIX, KALDRIX_TIMING, SITE, WORK } = process.env;
const BUILD = process.env.BUILD || 'jspi';
const builds = { jspi: { query: '', script: 'kaldrix-jspi.js' }, asyncify: { query: '?build=asyncify', script: 'kaldrix.js' } };
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const EXAMPLES = path.join(path.dirname(new URL(import.meta.url).pathname), '../../examples');

let failures = 0;
function check(condition, message) {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${message}`);
  if (!condition) failures += 1;
}

// --- The native side -------------------------------------------------------------------------

const nativeDir = path.join(WORK, 'native');
fs.mkdirSync(nativeDir);
for (const name of fs.readdirSync(EXAMPLES)) fs.copyFileSync(path.join(EXAMPLES, name), path.join(nativeDir, name));
// The largest drawing 1280 x 1024 takes beside the default border: a dome in front of the
// border's plane (index 128) and a slope behind it.
spawnSync('/usr/bin/python3', ['-c', `
from PIL import Image
w, h = 980, 824
image = Image.new("P", (w, h))
image.putpalette([v for i in range(256) for v in (i, i, i)])
pixels = []
for y in range(h):
    for x in range(w):
        r2 = ((x - 490) / 400) ** 2 + ((y - 412) / 350) ** 2
        pixels.append(128 + int(127 * (1 - r2) ** 0.5) if r2 < 1 else 40 + x * 80 // w)
image.putdata(pixels)
image.save("DOME.PCX")`], { cwd: nativeDir });

// A native run without a terminal or a display: its screens come as plain lines on standard
// output, its keys from standard input.
function native(words, keys = '') {
  const result = spawnSync('setsid', ['-w', KALDRIX, ...words], {
    cwd: nativeDir, input: keys, encoding: 'utf8',
    env: { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '' },
  });
  return { status: result.status, stdout: result.stdout };
}

function nativeCapture(words, name) {
  fs.rmSync(path.join(nativeDir, name), { force: true });
  const run = native([...words, `P:${name}`]);
  check(run.status === 0, `native ${words.join(' ')} P:${name} ends with exit code 0 (${run.status})`);
  return fs.readFileSync(path.join(nativeDir, name));
}

// The pixels of an 8-bit PCX as RGBA, its palette's 8-bit components taken back to the DAC's
// 6 bits and expanded as the adapter shows them.
function pcxRgba(bytes) {
  const width = bytes.readUInt16LE(8) - bytes.readUInt16LE(4) + 1;
  const height = bytes.readUInt16LE(10) - bytes.readUInt16LE(6) + 1;
  const bytesPerLine = bytes.readUInt16LE(66);
  const palette = bytes.subarray(bytes.length - 768);
  const expand = (v) => ((v >> 2) << 2) | (v >> 6);
  const rgba = Buffer.alloc(width * height * 4);
  let at = 128;
  for (let y = 0; y < height; ++y) {
    const row = [];
    while (row.length < bytesPerLine) {
      let count = 1;
      let value = bytes[at++];
      if ((value & 0xC0) === 0xC0) {
        count = value & 0x3F;
        value = bytes[at++];
      }
      for (let i = 0; i < count; ++i) row.push(value);
    }
    for (let x = 0; x < width; ++x) {
      const o = (y * width + x) * 4;
      for (let c = 0; c < 3; ++c) rgba[o + c] = expand(palette[row[x] * 3 + c]);
      rgba[o + 3] = 255;
    }
  }
  return { width, height, rgba };
}

// --- The page --------------------------------------------------------------------------------

function serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((request, response) => {
    const file = path.join(root, path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      const index = path.join(file, 'index.html');
      if (!fs.existsSync(index)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types['.html'] }).end(fs.readFileSync(index));
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const downloads = path.join(WORK, 'downloads');
fs.mkdirSync(downloads);
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--user-data-dir=${path.join(WORK, 'profile')}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');

const server = await serve(path.resolve(SITE));
const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: false, args });
const page = await browser.newPage();
page.on('pageerror', (error) => check(false, `no error in the page: ${error.message}`));
const cdp = await page.createCDPSession();
await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });

const screenText = () => page.$eval('#screen-text', (e) => e.textContent);
const runInfo = () => page.$eval('#run-info', (e) => ({ ...e.dataset }));
const downloadShown = () => page.$eval('#download', (e) => !e.hidden);

async function start(button = '#start') {
  await page.waitForSelector('body[data-state=ready], body[data-state=done]');
  for (const name of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, name));
  await page.click(button);
}
const untilEnded = () => page.waitForSelector('body[data-state=done]', { timeout: 60000 });
const untilKeyWait = () => page.waitForSelector('body[data-waiting=key]', { timeout: 60000 });

async function downloaded(name) {
  const file = path.join(downloads, name);
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 100));
  return fs.existsSync(file) ? fs.readFileSync(file) : null;
}

// The PNG goes to the download by itself; the PCX beside it is what its link offers.
async function downloadedPcx(name) {
  const offered = await page.$eval('#download-pcx', async (link) => {
    if (link.hidden || !link.href) return null;
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { name: link.download, base64: btoa(text) };
  });
  return offered && offered.name === name ? Buffer.from(offered.base64, 'base64') : null;
}

// Whether two PNG files hold the same palette and the same pixels, by PIL.
function samePalettePng(a, b) {
  fs.writeFileSync(path.join(WORK, 'a.png'), a ?? '');
  fs.writeFileSync(path.join(WORK, 'b.png'), b);
  const compare = spawnSync('/usr/bin/python3', ['-c', `
import sys
from PIL import Image
a, b = (Image.open(sys.argv[i]) for i in (1, 2))
ok = a.mode == b.mode == "P" and a.size == b.size and a.tobytes() == b.tobytes() and a.getpalette() == b.getpalette()
print(a.mode, a.size, b.mode, b.size); sys.exit(0 if ok else 1)`, path.join(WORK, 'a.png'), path.join(WORK, 'b.png')], { encoding: 'utf8' });
  return { same: a !== null && compare.status === 0, said: `${compare.stdout.trim()} ${compare.stderr.trim()}`.trim() };
}

async function canvasRgba() {
  const { width, height, base64 } = await page.$eval('#screen', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  return { width, height, rgba: Buffer.from(base64, 'base64') };
}

function samePicture(actual, expected, what) {
  const same = actual.width === expected.width && actual.height === expected.height &&
    actual.rgba.equals(expected.rgba);
  let differing = 0;
  if (!same && actual.rgba.length === expected.rgba.length) {
    for (let i = 0; i < actual.rgba.length; i += 4) if (actual.rgba.compare(expected.rgba, i, i + 4, i, i + 4) !== 0) ++differing;
  }
  check(same, `${what}: ${actual.width}x${actual.height} against ${expected.width}x${expected.height}` +
    (same ? ', every pixel the same' : `, ${differing} pixels differ`));
}

// The capture is the image, which lies somewhere on the screen: the canvas must hold it exactly
// at one place, and black all around it.
function sameScreen(canvas, capture, what) {
  const row = (picture, x, y, width) => picture.rgba.subarray((y * picture.width + x) * 4, (y * picture.width + x + width) * 4);
  const places = [];
  for (let y = 0; y + capture.height <= canvas.height; ++y) {
    for (let x = 0; x + capture.width <= canvas.width; ++x) {
      let same = true;
      for (let r = 0; r < capture.height && same; ++r) same = row(canvas, x + 0, y + r, capture.width).equals(row(capture, 0, r, capture.width));
      if (same) places.push([x, y]);
    }
  }
  let blackAround = places.length === 1;
  if (blackAround) {
    const [left, top] = places[0];
    for (let y = 0; y < canvas.height && blackAround; ++y) {
      for (let x = 0; x < canvas.width; ++x) {
        if (x >= left && x < left + capture.width && y >= top && y < top + capture.height) continue;
        if (canvas.rgba.readUInt32BE((y * canvas.width + x) * 4) !== 0x000000FF) { blackAround = false; break; }
      }
    }
  }
  check(places.length === 1 && blackAround, `${what}: the ${capture.width}x${capture.height} capture ` +
    `found ${places.length} time(s) on the ${canvas.width}x${canvas.height} canvas` +
    (places.length === 1 ? ` at ${places[0].join(',')}, ${blackAround ? 'black' : 'not black'} around it` : ''));
}

async function setForm({ depth, texture, mode = '640x480', e = false, p = '' }) {
  if (depth) await page.click(depth);
  if (texture) await page.click(texture);
  await page.select('#mode', mode);
  const checked = await page.$eval('#opt-e', (el) => el.checked);
  if (checked !== e) await page.click('#opt-e');
  await page.$eval('#opt-p', (el, value) => { el.value = value; el.dispatchEvent(new Event('input', { bubbles: true })); }, p);
}

// --- Words, models and prints ------------------------------------------------------------------

const KALDRIX_PCX = path.join(path.dirname(KALDRIX), 'kaldrix-pcx');

function converter(words) {
  const result = spawnSync(KALDRIX_PCX, words, { cwd: nativeDir, encoding: 'utf8' });
  check(result.status === 0, `native kaldrix-pcx ${words.join(' ')} ends with exit code 0 (${result.status}) ${result.stderr.trim()}`);
  return result;
}

// The depth levels of an 8-bit PCX depth map, row by row.
function pcxLevels(bytes) {
  const { width, height, rgba } = pcxRgba(bytes);
  const levels = new Uint8Array(width * height);
  for (let i = 0; i < levels.length; ++i) levels[i] = rgba[4 * i];
  return { width, height, levels };
}

// Analytic models, written here in each format the page reads: a sphere of 1200 triangles and a
// box turned 30 degrees about y and 20 about x, both as one list of triangles.
function sphereTriangles() {
  const triangles = [];
  const rings = 20;
  const segments = 30;
  const at = (i, j) => {
    const theta = (Math.PI * i) / rings;
    const phi = (2 * Math.PI * j) / segments;
    return [Math.sin(theta) * Math.cos(phi), Math.cos(theta), Math.sin(theta) * Math.sin(phi)];
  };
  for (let i = 0; i < rings; ++i) {
    for (let j = 0; j < segments; ++j) {
      const [a, b, c, d] = [at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)];
      if (i !== 0) triangles.push([a, c, b]);
      if (i !== rings - 1) triangles.push([a, d, c]);
    }
  }
  return triangles;
}

function turnedBoxTriangles() {
  const turn = ([x, y, z]) => {
    const [cy, sy, cx, sx] = [Math.cos(Math.PI / 6), Math.sin(Math.PI / 6), Math.cos(Math.PI / 9), Math.sin(Math.PI / 9)];
    const [x1, z1] = [cy * x + sy * z, -sy * x + cy * z];
    return [x1, cx * y - sx * z1, sx * y + cx * z1];
  };
  const corner = (i) => turn([i & 1 ? 1 : -1, i & 2 ? 0.6 : -0.6, i & 4 ? 0.4 : -0.4]);
  const faces = [[0, 1, 3, 2], [4, 6, 7, 5], [0, 4, 5, 1], [2, 3, 7, 6], [0, 2, 6, 4], [1, 5, 7, 3]];
  return faces.flatMap(([a, b, c, d]) => [[corner(a), corner(b), corner(c)], [corner(a), corner(c), corner(d)]]);
}

const modelFormats = {
  stl: (triangles) => {
    const bytes = Buffer.alloc(84 + 50 * triangles.length);
    bytes.writeUInt32LE(triangles.length, 80);
    triangles.forEach((triangle, i) => {
      triangle.flat().forEach((v, k) => bytes.writeFloatLE(v, 84 + 50 * i + 12 + 4 * k));
    });
    return bytes;
  },
  obj: (triangles) => {
    const lines = triangles.flat().map(([x, y, z]) => `v ${Math.fround(x)} ${Math.fround(y)} ${Math.fround(z)}`);
    triangles.forEach((_, i) => lines.push(`f ${3 * i + 1} ${3 * i + 2} ${3 * i + 3}`));
    return Buffer.from(`${lines.join('\n')}\n`);
  },
  // One node with a transform of its own, to be taken as glTF takes it.
  gltf: (triangles) => {
    const positions = Buffer.alloc(36 * triangles.length);
    triangles.flat(2).forEach((v, k) => positions.writeFloatLE(v, 4 * k));
    const low = [0, 1, 2].map((c) => Math.min(...triangles.flat().map((p) => Math.fround(p[c]))));
    const high = [0, 1, 2].map((c) => Math.max(...triangles.flat().map((p) => Math.fround(p[c]))));
    return Buffer.from(JSON.stringify({
      asset: { version: '2.0' },
      scene: 0,
      scenes: [{ nodes: [0] }],
      nodes: [{ mesh: 0, translation: [3, -2, 1], scale: [2, 2, 2] }],
      meshes: [{ primitives: [{ attributes: { POSITION: 0 }, mode: 4 }] }],
      accessors: [{ bufferView: 0, componentType: 5126, count: 3 * triangles.length, type: 'VEC3', min: low, max: high }],
      bufferViews: [{ buffer: 0, byteLength: positions.length }],
      buffers: [{ byteLength: positions.length, uri: `data:application/octet-stream;base64,${positions.toString('base64')}` }],
    }));
  },
};

async function pageDepthFile(name) {
  const base64 = await page.evaluate((file) => {
    const bytes = page.module.FS.readFile(`/run/${file}`);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, name);
  return Buffer.from(base64, 'base64');
}

async function setFields(values) {
  await page.$eval('#run-form', (form, fields) => {
    for (const [id, value] of Object.entries(fields)) {
      const element = document.getElementById(id);
      if (typeof value === 'boolean') element.checked = value; else element.value = value;
    }
    form.dispatchEvent(new Event('input', { bubbles: true }));
  }, values);
}

async function checkWords() {
  // Two lines in the browser's bold sans, against the converter's FreeType in its default bold
  // sans (both DejaVu Sans Bold where fontconfig has it).
  await page.click('#texture-clear');
  await setFields({ 'depth-text': 'KALDRIX\nSTEREO', 'text-bevel': '', mode: '640x480', 'opt-seed': '77', 'opt-p': 'wcap.pcx' });
  await page.click('#depth-text-use');
  const line = await page.$eval('#command-line', (o) => o.textContent);
  check(line === 'kaldrix-pcx depth --text KALDRIX --text STEREO --mode 640x480 WORDS.PCX && kaldrix WORDS.PCX M:640x480 P:wcap.pcx --seed 77',
    `the words give the commands ${line}`);
  await start();
  await untilEnded();
  const capture = await downloadedPcx('WCAP.PCX');
  const pageDepth = await pageDepthFile('WORDS.PCX');
  check(capture !== null, 'the words are drawn and saved');
  if (!capture) return;
  // The page's depth map is the program's input as any file is: kaldrix given it natively
  // draws the page's capture, byte for byte.
  fs.writeFileSync(path.join(nativeDir, 'PWORDS.PCX'), pageDepth);
  const fromPageDepth = nativeCapture(['PWORDS.PCX', 'M:640x480', '--seed', '77'], 'PWORD_N.PCX');
  check(fromPageDepth.equals(capture), "kaldrix draws the page's depth map of the words into the page's capture, byte for byte");

  converter(['depth', '--text', 'KALDRIX', '--text', 'STEREO', '--mode', '640x480', 'WORDS.PCX']);
  const nativeDepth = fs.readFileSync(path.join(nativeDir, 'WORDS.PCX'));
  const mine = pcxLevels(pageDepth);
  const theirs = pcxLevels(nativeDepth);
  check(mine.width === theirs.width && mine.height === theirs.height && pageDepth.subarray(0, 128).equals(nativeDepth.subarray(0, 128)),
    `the page's depth map has the converter's size and header (${mine.width}x${mine.height} against ${theirs.width}x${theirs.height})`);
  if (mine.levels.length !== theirs.levels.length) return;
  // The same levels: the letters at the nearest, the background at 0, the bevel's slope
  // between; and the letters where the converter sets them, as another font rasteriser of the
  // same font can.
  const distinct = (levels) => new Set(levels);
  const sameLevels = [...distinct(mine.levels)].every((v) => distinct(theirs.levels).has(v));
  let both = 0;
  let either = 0;
  let far = 0;
  for (let i = 0; i < mine.levels.length; ++i) {
    const a = mine.levels[i] === 255;
    const b = theirs.levels[i] === 255;
    if (a && b) ++both;
    if (a || b) ++either;
    if (Math.abs(mine.levels[i] - theirs.levels[i]) > 128) ++far;
  }
  const overlap = both / either;
  check(sameLevels && distinct(mine.levels).has(255) && distinct(mine.levels).has(0),
    `the page's depth map has the converter's levels (${distinct(mine.levels).size} levels, the letters at 255, the background at 0)`);
  check(overlap > 0.85 && far / mine.levels.length < 0.01,
    `the page's letters cover the converter's: ${(100 * overlap).toFixed(1)} % of the pixels at the letters' level in either are in both, ` +
    `${far} of ${mine.levels.length} pixels more than half the range apart`);
  const nativeCapturePcx = nativeCapture(['WORDS.PCX', 'M:640x480', '--seed', '77'], 'WORDS_N.PCX');
  const a = pcxRgba(capture);
  const b = pcxRgba(nativeCapturePcx);
  let differing = 0;
  for (let i = 0; i < a.rgba.length; i += 4) if (a.rgba.readUInt32BE(i) !== b.rgba.readUInt32BE(i)) ++differing;
  console.log(`info: the words' capture in the page against kaldrix-pcx depth --text and kaldrix: ${differing} of ${a.width * a.height} pixels differ`);

  // A line too long to show is refused with the reason, and nothing runs.
  await setFields({ 'depth-text': 'W'.repeat(200) });
  await page.click('#depth-text-use');
  await start();
  await untilEnded();
  const said = await page.$eval('#status', (e) => e.textContent);
  check(/too long/.test(said) && !(await downloadShown()), `words that do not fit are refused: ${said}`);
}

async function checkModels() {
  await setFields({ 'opt-seed': '5', 'opt-p': 'model.pcx', mode: '640x480' });
  const shapes = { sphere: sphereTriangles(), box: turnedBoxTriangles() };
  for (const [shape, triangles] of Object.entries(shapes)) {
    for (const [format, write] of Object.entries(modelFormats)) {
      const name = `${shape}.${format}`;
      fs.writeFileSync(path.join(nativeDir, name), write(triangles));
      for (const mode of ['640x480', '320x200']) {
        const nativeBytes = nativeCapture([name, `M:${mode}`, '--seed', '5'], 'MODEL_N.PCX');
        await (await page.$('#depth-file')).uploadFile(path.join(nativeDir, name));
        await setFields({ mode });
        await start();
        await untilEnded();
        const pageBytes = await downloadedPcx('MODEL.PCX');
        check(pageBytes !== null && pageBytes.equals(nativeBytes), `kaldrix ${name} M:${mode} --seed 5: the page's capture has the native bytes`);
        if (pageBytes && !pageBytes.equals(nativeBytes)) samePicture(pcxRgba(pageBytes), pcxRgba(nativeBytes), `${name} in the page`);
      }
    }
  }
  // Real models of Debian's assimp-testmodels, in the three formats, one with a tree of nodes
  // and their transforms: the page's capture is the native one, byte for byte (else the pixels
  // that differ are counted).
  const testModels = '/usr/share/assimp/models';
  const realModels = [['STL/Spider_binary.stl', 'SPIDER.STL'], ['OBJ/WusonOBJ.obj', 'WUSON.OBJ'],
    ['glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb', 'ENGINE.GLB'], ['glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf', 'BOXTEX.GLTF']];
  for (const [source, name] of realModels) {
    if (!fs.existsSync(path.join(testModels, source))) {
      check(false, `${source} is installed (assimp-testmodels)`);
      continue;
    }
    fs.copyFileSync(path.join(testModels, source), path.join(nativeDir, name));
    const nativeBytes = nativeCapture([name, 'M:640x480', '--seed', '5'], 'MODEL_N.PCX');
    await (await page.$('#depth-file')).uploadFile(path.join(nativeDir, name));
    await setFields({ mode: '640x480' });
    await start();
    await untilEnded();
    const pageBytes = await downloadedPcx('MODEL.PCX');
    let differing = 0;
    let total = 0;
    if (pageBytes) {
      const [a, b] = [pcxRgba(pageBytes), pcxRgba(nativeBytes)];
      total = a.width * a.height;
      for (let i = 0; i < a.rgba.length; i += 4) if (a.rgba.readUInt32BE(i) !== b.rgba.readUInt32BE(i)) ++differing;
    }
    check(pageBytes !== null && pageBytes.equals(nativeBytes),
      `kaldrix ${name} (${source}): the page's capture ${pageBytes && pageBytes.equals(nativeBytes) ? 'has the native bytes' : `differs from the native one in ${differing} of ${total} pixels`}`);
  }
  // A format the page does not read: named in the program's refusal.
  fs.writeFileSync(path.join(WORK, 'cube.ply'), 'ply\nformat ascii 1.0\nelement vertex 0\nend_header\n');
  await (await page.$('#depth-file')).uploadFile(path.join(WORK, 'cube.ply'));
  await setFields({ 'opt-p': '' });
  await start();
  await untilEnded();
  const refusal = await screenText();
  check(refusal.includes("Unable to open drawing 'CUBE.PLY'") && refusal.includes('PLY models are not read in the page'),
    'a PLY model is refused with the format named on the screen');
  // A model of no triangles, and a file that is none, say so as natively.
  fs.writeFileSync(path.join(nativeDir, 'broken.obj'), 'v 0 0 0\nv 1 0 0\nl 1 2\n');
  const nativeBroken = native(['broken.obj']);
  await (await page.$('#depth-file')).uploadFile(path.join(nativeDir, 'broken.obj'));
  await start();
  await untilEnded();
  const broken = await screenText();
  const triangleLine = (text) => text.split('\n').filter((l) => /triangle/.test(l)).join(' ').trim();
  check(broken.includes("Unable to open drawing 'BROKEN.OBJ'") && /no triangles/.test(broken) &&
    triangleLine(broken) === triangleLine(nativeBroken.stdout),
    `a model of lines only is refused with the native reason (${triangleLine(broken)})`);
}

async function pagePrint(fields) {
  await page.$eval('#print-form', (form, values) => {
    delete form.dataset.exitCode;
    for (const [id, value] of Object.entries(values)) document.getElementById(id).value = value;
    form.dispatchEvent(new Event('input', { bubbles: true }));
  }, fields);
  const line = await page.$eval('#print-command-line', (o) => o.textContent);
  await page.click('#print-make');
  await untilEnded();
  const made = await page.$eval('#print-download', async (link) => {
    if (link.hidden || !link.href) return null;
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  const said = await page.$eval('#print-messages', (e) => e.textContent);
  const exitCode = await page.$eval('#print-form', (e) => e.dataset.exitCode);
  return { line, png: made === null ? null : Buffer.from(made, 'base64'), said, exitCode };
}

// Whether two PNG files hold the same mode, size and pixels (and palette), by PIL.
function samePng(a, b) {
  fs.writeFileSync(path.join(WORK, 'a.png'), a ?? '');
  fs.writeFileSync(path.join(WORK, 'b.png'), b);
  const compare = spawnSync('/usr/bin/python3', ['-c', `
import sys
from PIL import Image
a, b = (Image.open(sys.argv[i]) for i in (1, 2))
ok = a.mode == b.mode and a.size == b.size and a.tobytes() == b.tobytes() and a.getpalette() == b.getpalette()
print(a.mode, a.size, b.mode, b.size); sys.exit(0 if ok else 1)`, path.join(WORK, 'a.png'), path.join(WORK, 'b.png')], { encoding: 'utf8' });
  return { same: a !== null && compare.status === 0, said: `${compare.stdout.trim()} ${compare.stderr.trim()}`.trim() };
}

async function checkPrint() {
  await page.click('#example-sphere');
  await page.click('#example-fine');
  await setFields({ 'opt-seed': '9', 'opt-p': '', mode: '640x480', 'opt-r': true });
  const prints = [
    { fields: { 'print-width': '6', 'print-height': '4', 'print-unit': 'in', 'print-dpi': '100', 'print-oversample': '' },
      words: ['--texture', 'FINE.PCX', '--marks', '--seed', '9', '--print', '6x4in', '--dpi', '100'] },
    { fields: { 'print-width': '15', 'print-height': '10', 'print-unit': 'cm', 'print-dpi': '100', 'print-oversample': '2' },
      words: ['--texture', 'FINE.PCX', '--marks', '--seed', '9', '--print', '15x10cm', '--dpi', '100', '--oversample', '2'] },
    { fields: { 'print-width': '800', 'print-height': '600', 'print-unit': 'px', 'print-dpi': '', 'print-oversample': '' },
      words: ['--texture', 'FINE.PCX', '--marks', '--seed', '9', '--size', '800x600'] },
  ];
  for (const { fields, words } of prints) {
    const made = await pagePrint(fields);
    const expected = ['kaldrix-pcx', 'stereogram', ...words, 'SPHERE.PCX', 'PRINT.PNG'].join(' ');
    check(made.line === expected, `the Print panel gives ${made.line}`);
    converter(['stereogram', ...words, 'SPHERE.PCX', 'PRINT.PNG']);
    const compare = samePng(made.png, fs.readFileSync(path.join(nativeDir, 'PRINT.PNG')));
    check(compare.same && made.exitCode === '0', `${expected}: the page's PNG has the companion's pixels (${compare.said}) ${made.said}`);
  }
  // Noise at N = 4, drawn a pixel at a time and widened, from the seed.
  await page.click('#texture-clear');
  const noise = await pagePrint({ 'print-width': '6', 'print-height': '4', 'print-unit': 'in', 'print-dpi': '80', 'print-oversample': '4' });
  converter(['stereogram', '--marks', '--seed', '9', '--print', '6x4in', '--dpi', '80', '--oversample', '4', 'SPHERE.PCX', 'PRINT.PNG']);
  const noiseCompare = samePng(noise.png, fs.readFileSync(path.join(nativeDir, 'PRINT.PNG')));
  check(noiseCompare.same, `${noise.line}: the page's PNG has the companion's pixels (${noiseCompare.said})`);
  // The companion's refusal of a period wider than the print, with its message and its exit
  // status. (The form's own limits, such as oversampling up to 16, the browser holds itself.)
  await setFields({ 'opt-w': '500' });
  const refused = await pagePrint({ 'print-oversample': '' });
  const companion = spawnSync(KALDRIX_PCX, ['stereogram', '--period', '500', '--marks', '--seed', '9', '--print', '6x4in', '--dpi', '80', 'SPHERE.PCX', 'REFUSED.PNG'],
    { cwd: nativeDir, encoding: 'utf8' });
  check(refused.png === null && refused.exitCode === String(companion.status) && companion.status === 2 &&
    refused.said === companion.stderr.trim(), `a period wider than the print is refused as the companion refuses it (exit code ${refused.exitCode}: ${refused.said.split('\n')[0]})`);
  await setFields({ 'opt-w': '' });
  await setFields({ 'opt-seed': '', 'opt-r': false });
}

try {
  // Loading, first at a device pixel ratio of 1.5: a picture pixel is still a whole number of
  // device pixels.
  const address = `http://127.0.0.1:${server.address().port}/${builds[BUILD].query}`;
  await page.setViewport({ width: 1400, height: 820, deviceScaleFactor: 1.5 });
  await page.goto(address);
  await page.waitForSelector('body[data-state=ready]', { timeout: 60000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const scaled = await page.$eval('#screen', (c) => ({
    device: c.getBoundingClientRect().width * devicePixelRatio, width: c.width, ratio: devicePixelRatio,
  }));
  const perPixel = scaled.device / scaled.width;
  // The 720 x 400 text screen in a box of about 1490 x 1030 device pixels: 2 device pixels a pixel.
  check(scaled.ratio === 1.5 && Math.abs(perPixel - 2) < 1e-6,
    `at device pixel ratio ${scaled.ratio} the canvas has ${perPixel} device pixels a pixel`);
  await page.setViewport({ width: 1400, height: 820 });
  await page.goto(address);
  await page.waitForSelector('body[data-state=ready]', { timeout: 60000 });
  check(true, 'the page loads and the module starts');
  const loaded = await page.evaluate(() => ({
    build: document.body.dataset.build,
    readyMs: Number(document.body.dataset.readyMs),
    scripts: performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname.slice(1))
      .filter((name) => name === 'kaldrix.js' || name === 'kaldrix-jspi.js'),
  }));
  check(loaded.build === BUILD && loaded.scripts.join() === builds[BUILD].script,
    `the page runs the ${BUILD} build and fetches only its module (${loaded.build}: ${loaded.scripts.join(', ')})`);
  if (BUILD === 'jspi') {
    // A browser without the promise integration, or without WebAssembly's exceptions, gets the
    // fallback by itself.
    for (const [missing, hide] of [
      ['WebAssembly.Suspending', () => { delete WebAssembly.Suspending; }],
      // The page asks about exceptions by validating a module that has them; the module's glue
      // does not validate.
      ['WebAssembly exceptions', () => { WebAssembly.validate = () => false; }],
    ]) {
      const bare = await browser.newPage();
      await bare.evaluateOnNewDocument(hide);
      await bare.goto(address);
      await bare.waitForSelector('body[data-state=ready]', { timeout: 60000 });
      const chosen = await bare.evaluate(() => ({
        build: document.body.dataset.build,
        scripts: performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname.slice(1))
          .filter((name) => name === 'kaldrix.js' || name === 'kaldrix-jspi.js'),
      }));
      check(chosen.build === 'asyncify' && chosen.scripts.join() === 'kaldrix.js',
        `without ${missing} the page loads the fallback by itself (${chosen.build}: ${chosen.scripts.join(', ')})`);
      await bare.close();
    }
    // Told to take the promise integration where there is none, the page says why it cannot.
    const forced = await browser.newPage();
    await forced.evaluateOnNewDocument(() => { delete WebAssembly.Suspending; });
    await forced.goto(`${address}?build=jspi`);
    await forced.waitForFunction(() => document.getElementById('status').textContent.includes('did not load'), { timeout: 60000 });
    const refused = await forced.evaluate(() => [document.body.dataset.state, document.getElementById('status').textContent]);
    check(refused[0] === 'loading' && refused[1].includes('Suspending'),
      `?build=jspi without the promise integration ends the loading with its reason (${refused[1]})`);
    await forced.close();
  }
  check(await page.$eval('#start', (b) => b.disabled), 'Start waits for a depth map');

  // The help screen, as the native program shows it without arguments.
  await start('#help');
  await untilEnded();
  const help = native([]);
  check(await screenText() === help.stdout, 'the help screen has the native text');
  check((await runInfo()).exitCode === '0', 'the help screen ends with exit code 0');
  // The canvas holds the text in 9 x 16 cells: a blank is one colour (above the two scan lines
  // the cursor may take), a character two, and a horizontal line (─) runs through the cell's
  // ninth column into the next one.
  const text = await canvasRgba();
  const rows = help.stdout.split('\n');
  const cellColours = (column, row, lines = 16) => {
    const colours = new Set();
    for (let y = row * 16; y < row * 16 + lines; ++y) {
      for (let x = column * 9; x < column * 9 + 9; ++x) colours.add(text.rgba.readUInt32BE((y * 720 + x) * 4));
    }
    return colours.size;
  };
  let wrongCells = 0;
  let lineCells = 0;
  for (let row = 0; row < 25; ++row) {
    const characters = [...(rows[row] ?? '')];
    for (let column = 0; column < 80; ++column) {
      const character = characters[column] ?? ' ';
      if (character === ' ' ? cellColours(column, row, 14) !== 1 : cellColours(column, row) < 2) ++wrongCells;
      if (character === '─' && characters[column + 1] === '─') {
        const at = ((row * 16 + 8) * 720 + column * 9) * 4;
        const middle = [...Array(16).keys()].map((y) => text.rgba.readUInt32BE(at + (y - 8) * 720 * 4 + 8 * 4));
        const eighth = [...Array(16).keys()].map((y) => text.rgba.readUInt32BE(at + (y - 8) * 720 * 4 + 7 * 4));
        if (middle.join() !== eighth.join()) ++wrongCells;
        ++lineCells;
      }
    }
  }
  check(text.width === 720 && text.height === 400 && wrongCells === 0 && lineCells > 100,
    `the help screen's canvas is 80 x 25 cells of 9 x 16 that match its text (${text.width}x${text.height}, ` +
    `${wrongCells} cells wrong, ${lineCells} line cells)`);

  // The page opened from the file system works as well.
  const local = await browser.newPage();
  await local.goto(`file://${path.resolve(SITE)}/index.html`);
  await local.waitForSelector('body[data-state=ready]', { timeout: 60000 });
  await local.click('#help');
  await local.waitForSelector('body[data-state=done]', { timeout: 60000 });
  check(await local.$eval('#screen-text', (e) => e.textContent) === help.stdout, 'the page opened as a file runs the program');
  await local.close();

  // The information screen; Esc there ends the run without drawing.
  await setForm({ depth: '#example-sphere', texture: '#example-fine', e: true });
  check(await page.$eval('#command-line', (o) => o.textContent) === 'kaldrix SPHERE.PCX T:FINE.PCX M:640x480 E',
    'the command line is shown');
  await start();
  await untilKeyWait();
  const info = await screenText();
  const nativeInfo = native(['SPHERE.PCX', 'T:FINE.PCX', 'M:640x480', 'E'], '\x1b');
  check(info.includes('Extra information') && info.includes('SPHERE.PCX') && nativeInfo.stdout.startsWith(info),
    'the information screen has the native text');
  await page.keyboard.press('Escape');
  await untilEnded();
  check((await runInfo()).exitCode === String(nativeInfo.status), `Esc on it ends the run with the native exit code ${nativeInfo.status}`);
  check(nativeInfo.stdout.endsWith(await screenText()), 'the last screen after Esc is the native one');
  check(!(await downloadShown()), 'nothing is saved');

  // Esc while the drawing is made stops it, and nothing is saved, even with option P: Enter and
  // Esc reach the key queue together, so the Esc waits for the drawing's first look at the keys.
  const stopped = native(['SPHERE.PCX', 'T:FINE.PCX', 'M:640x480', 'E', 'P:STOPPED.PCX'], '\r\x1b');
  await setForm({ e: true, p: 'stopped.pcx' });
  await start();
  await untilKeyWait();
  await page.evaluate(() => {
    for (const key of ['Enter', 'Escape']) document.dispatchEvent(new KeyboardEvent('keydown', { key }));
  });
  await untilEnded();
  check(!fs.existsSync(path.join(nativeDir, 'STOPPED.PCX')) && !(await downloadShown()),
    'Esc while drawing saves nothing, natively and in the page');
  check((await runInfo()).exitCode === String(stopped.status) && stopped.stdout.endsWith(await screenText()),
    `Esc while drawing ends the run as natively (exit code ${stopped.status}, the same last screen)`);

  // The drawing on the canvas, pixel for pixel; P after the beep saves it.
  const words = ['SPHERE.PCX', 'T:FINE.PCX', 'M:640x480'];
  const sphere = nativeCapture(words, 'SPHERE_N.PCX');
  await setForm({ e: false, p: '' });
  await page.evaluate(() => {
    window.tones = [];
    const { toneOn, toneOff } = kaldrixHost;
    kaldrixHost.toneOn = function (hz) { tones.push(hz); toneOn.call(this, hz); };
    kaldrixHost.toneOff = function () { tones.push(0); toneOff.call(this); };
  });
  await start();
  await untilKeyWait();
  const tones = await page.evaluate(() => ({ tones: window.tones, audio: typeof AudioContext }));
  check(tones.audio === 'function' && tones.tones.join(',').startsWith('500,0'), `the beep is a 500 Hz tone, on and off (${tones.tones.join(',')})`);
  sameScreen(await canvasRgba(), pcxRgba(sphere), 'the canvas at the beep against the native capture');
  const sizing = await page.$eval('#screen', (c) => ({
    scale: c.getBoundingClientRect().width * devicePixelRatio / c.width,
    rendering: getComputedStyle(c).imageRendering,
  }));
  check(Number.isInteger(Math.round(sizing.scale * 1000) / 1000) && sizing.rendering === 'pixelated',
    `the canvas is scaled by a whole number of device pixels (${sizing.scale}), ${sizing.rendering}`);
  if (process.env.SCREENSHOT) await page.screenshot({ path: process.env.SCREENSHOT });
  await page.keyboard.press('p');
  await untilEnded();
  const saved = await page.$eval('#saved', (e) => e.textContent);
  check(saved === "Saved 'KAL00000.PCX'.", `the page names the file written beside its links (${saved})`);
  const kalPng = await downloaded('KAL00000.PNG');
  const spherePng = nativeCapture(words, 'SPHERE_N.PNG');
  const pngCompare = samePalettePng(kalPng, spherePng);
  check(pngCompare.same, `P downloads KAL00000.PNG by itself, the native P:name.png's pixels and palette (${pngCompare.said})`);
  const kal = await downloadedPcx('KAL00000.PCX');
  check(kal !== null && kal.equals(sphere), `the PCX beside it has the native capture's ${sphere.length} bytes`);

  // Every option of the form becomes its word of the command line, and the run gives the
  // native capture of that command line.
  const optionRuns = [
    { set: { 'opt-r': true }, words: ['R'] },
    { set: { 'opt-w': '80', 'opt-d': '100', 'opt-f': '8' }, words: ['W:80', 'D:100', 'F:8'] },
    { set: { 'opt-i': true, 'opt-n': true }, words: ['I', 'N'] },
    { set: { mode: '1024x768', 'opt-w': '40' }, words: ['M:1024x768', 'W:40'] },
    { set: { mode: '800x600', 'opt-b': true }, words: ['M:800x600', 'B'] },
  ];
  await page.click('#example-text');
  for (const { set, words: optionWords } of optionRuns) {
    await page.$eval('#run-form', (form, values) => {
      for (const [id, value] of Object.entries({ 'opt-w': '', 'opt-d': '', 'opt-f': '', 'opt-p': '', mode: '640x480',
        'opt-b': false, 'opt-r': false, 'opt-i': false, 'opt-n': false, 'opt-e': false, ...values })) {
        const element = document.getElementById(id);
        if (typeof value === 'boolean') element.checked = value; else element.value = value;
      }
      form.dispatchEvent(new Event('input', { bubbles: true }));
    }, set);
    const line = await page.$eval('#command-line', (o) => o.textContent);
    const expected = ['TEXT.PCX', 'T:FINE.PCX', ...(set.mode ? [] : ['M:640x480']), ...optionWords];
    const words = line.split(' ').slice(1);
    check(expected.every((w) => words.includes(w)) && words.length === expected.length,
      `the form gives ${line}`);
    const nativeOptions = nativeCapture(words, 'OPTIONS_N.PCX');
    await page.$eval('#opt-p', (el) => { el.value = 'options.pcx'; el.dispatchEvent(new Event('input', { bubbles: true })); });
    await start();
    await untilEnded();
    const pageOptions = await downloadedPcx('OPTIONS.PCX');
    check(pageOptions !== null && pageOptions.equals(nativeOptions), `${line}: the capture has the native bytes`);
  }
  // Noise with a seed: the form's seed becomes --seed N on the command line, and the page's
  // capture has the native bytes of that command line, in colour and in black and white.
  await page.click('#texture-clear');
  for (const blackAndWhite of [false, true]) {
    await page.$eval('#run-form', (form, bw) => {
      for (const id of ['opt-w', 'opt-d', 'opt-f']) document.getElementById(id).value = '';
      for (const id of ['opt-r', 'opt-i', 'opt-n', 'opt-e']) document.getElementById(id).checked = false;
      document.getElementById('opt-b').checked = bw;
      document.getElementById('mode').value = '640x480';
      document.getElementById('opt-seed').value = '12345';
      document.getElementById('opt-p').value = 'seeded.pcx';
      form.dispatchEvent(new Event('input', { bubbles: true }));
    }, blackAndWhite);
    const line = await page.$eval('#command-line', (o) => o.textContent);
    const expected = `kaldrix TEXT.PCX M:640x480${blackAndWhite ? ' B' : ''} --seed 12345 P:seeded.pcx`;
    const seededWords = ['TEXT.PCX', 'M:640x480', ...(blackAndWhite ? ['B'] : []), '--seed', '12345'];
    check(line.split(' ').sort().join(' ') === expected.split(' ').sort().join(' ') && line.includes('--seed 12345'),
      `the seed is on the command line: ${line}`);
    const nativeSeeded = nativeCapture(seededWords, 'SEEDED_N.PCX');
    await start();
    await untilEnded();
    const pageSeeded = await downloadedPcx('SEEDED.PCX');
    check(pageSeeded !== null && pageSeeded.equals(nativeSeeded),
      `${line}: the page's capture has the native capture's ${nativeSeeded.length} bytes`);
  }
  await page.$eval('#opt-seed', (el) => { el.value = ''; });
  await page.$eval('#opt-b', (el) => { el.checked = false; });
  await page.click('#example-fine');
  await page.click('#example-sphere');
  await setForm({ p: '' });
  await page.$eval('#run-form', (form) => {
    for (const id of ['opt-w', 'opt-d', 'opt-f']) document.getElementById(id).value = '';
    for (const id of ['opt-b', 'opt-r', 'opt-i', 'opt-n']) document.getElementById(id).checked = false;
    form.dispatchEvent(new Event('input', { bubbles: true }));
  });

  // Any other key, Esc here, leaves without saving.
  await start();
  await untilKeyWait();
  await page.keyboard.press('Escape');
  await untilEnded();
  check((await runInfo()).exitCode === '0' && !(await downloadShown()), 'Esc after the beep leaves without saving');

  // P:name.png: the same pixels and palette as the native PNG.
  const nativePng = nativeCapture(words, 'SPHERE_N.PNG');
  await setForm({ p: 'sphere.png' });
  await start();
  await untilEnded();
  const pagePng = await downloaded('SPHERE.PNG');
  const compare = samePalettePng(pagePng, nativePng);
  check(compare.same && (await page.$eval('#download-pcx', (e) => e.hidden)),
    `P:sphere.png downloads a palette PNG of the native pixels and palette, and no PCX (${compare.said})`);

  // Depth maps and textures of other formats, decoded by the browser: an 8-bit grey PNG depth
  // map and textures of at most 256 colours (flat areas, noise, a palette PNG of all 256) give
  // the native capture's bytes, their palettes in the native order; the 16-bit hills.png reaches
  // the page at 8 bits, which is reported.
  spawnSync('/usr/bin/python3', ['-c', `
import random
from PIL import Image
Image.open("hills.png").convert("I").point(lambda v: v / 257).convert("L").save("hills8.png")
Image.open("GRADIENT.PCX").convert("RGB").save("gradient.png")
random.seed(7)
colours = [tuple(random.randrange(256) for _ in range(3)) for _ in range(150)]
mixed = Image.new("RGB", (160, 120))
mixed.putdata([(20, 40, 60) if x < 50 else (240, 230, 200) if x < 80 else random.choice(colours)
               for y in range(120) for x in range(160)])
mixed.save("mixed.png")
every = Image.new("P", (128, 96))
every.putpalette([v for i in range(256) for v in ((i * 37) % 256, (i * 91) % 256, i)])
every.putdata([(x // 8 + (y // 6) * 16 + (x * y) % 3) % 256 for y in range(96) for x in range(128)])
every.save("every.png")`], { cwd: nativeDir });
  const imported = [
    { words: ['hills8.png', 'T:gradient.png', 'M:640x480'], exact: true },
    { words: ['SPHERE.PCX', 'T:mixed.png', 'M:640x480'], exact: true },
    { words: ['TEXT.PCX', 'T:every.png', 'M:800x600'], exact: true },
    { words: ['hills.png', 'T:GRADIENT.PCX', 'M:640x480'], exact: false, example: '#example-hills' },
  ];
  for (const { words: importWords, exact, example } of imported) {
    const nativeBytes = nativeCapture(importWords, 'IMPORT_N.PCX');
    const nativeImport = pcxRgba(nativeBytes);
    if (example) {
      await setForm({ depth: example, texture: '#example-gradient', p: 'import.pcx' });
    } else {
      await (await page.$('#depth-file')).uploadFile(path.join(nativeDir, importWords[0]));
      await (await page.$('#texture-file')).uploadFile(path.join(nativeDir, importWords[1].slice(2)));
      await setForm({ mode: importWords[2].slice(2), p: 'import.pcx' });
    }
    await start();
    await untilEnded();
    const pageImport = await downloadedPcx('IMPORT.PCX');
    check(pageImport !== null, `${importWords.join(' ')} is imported in the page`);
    if (!pageImport) continue;
    if (exact) {
      check(pageImport.equals(nativeBytes), `${importWords.join(' ')}: the page's PCX has the native capture's bytes`);
      if (!pageImport.equals(nativeBytes)) samePicture(pcxRgba(pageImport), nativeImport, `${importWords.join(' ')} in the page against the native import`);
    } else {
      const mine = pcxRgba(pageImport);
      let differing = 0;
      for (let i = 0; i < mine.rgba.length; i += 4) if (mine.rgba.readUInt32BE(i) !== nativeImport.rgba.readUInt32BE(i)) ++differing;
      console.log(`info: ${importWords.join(' ')}: ${differing} of ${mine.width * mine.height} pixels differ from the native import`);
    }
  }
  await setForm({ mode: '640x480' });

  // GIF and TGA depth maps and textures, written by PIL and ImageMagick from PNG twins, give
  // the capture of their twins; an animated GIF gives its first frame's, and says how many
  // frames it left.
  spawnSync('/usr/bin/python3', ['-c', `
import math
from PIL import Image
depth = Image.new("L", (300, 200))
depth.putdata([min(255, int(60 + 150 * math.exp(-((x - 150) ** 2 + (y - 100) ** 2) / 3000)))
               for y in range(200) for x in range(300)])
depth.save("twin.png")
texture = Image.new("RGB", (64, 48))
texture.putdata([((x * 37) % 256, (y * 53) % 256, ((x ^ y) * 8) % 256) for y in range(48) for x in range(64)])
texture = texture.quantize(200).convert("RGB")
texture.save("twintex.png")
for name, picture in (("twin", depth), ("twintex", texture)):
    picture.save(name + "_pil.gif")
    picture.save(name + "_pil.tga")
    picture.save(name + "_rle.tga", compression="tga_rle")
later = [Image.new("L", (300, 200), v) for v in (30, 200)]
depth.save("twin_anim.gif", save_all=True, append_images=later, duration=100)
texture.save("twintex_anim.gif", save_all=True, append_images=[texture.rotate(90)], duration=100)`], { cwd: nativeDir });
  // ImageMagick 6 dithers a GIF unless told not to, and writes a TGA's top row first under the
  // header's bottom-left origin unless the origin is given (PIL and stb_image read such a file
  // upside down, ImageMagick itself the right way up): both are told, so that the files hold
  // the twins' pixels. PIL's TGA files have the bottom-left origin, plain and run-length encoded.
  for (const name of ['twin', 'twintex']) {
    spawnSync('convert', [`${name}.png`, '+dither', `${name}_im.gif`], { cwd: nativeDir });
    spawnSync('convert', [`${name}.png`, '-orient', 'TopLeft', `${name}_im.tga`], { cwd: nativeDir });
  }
  async function pageCapture(depth, texture) {
    await (await page.$('#depth-file')).uploadFile(path.join(nativeDir, depth));
    await (await page.$('#texture-file')).uploadFile(path.join(nativeDir, texture));
    await setForm({ p: 'twin.pcx' });
    await start();
    await untilEnded();
    return { capture: await downloadedPcx('TWIN.PCX'), notes: await page.$eval('#notes', (e) => e.textContent) };
  }
  const twin = await pageCapture('twin.png', 'twintex.png');
  check(twin.capture !== null && twin.notes === '', 'the PNG twins are imported in the page');
  for (const variant of ['pil.gif', 'im.gif', 'pil.tga', 'rle.tga', 'im.tga', 'anim.gif']) {
    const depth = `twin_${variant}`;
    const texture = `twintex_${variant}`;
    const made = fs.existsSync(path.join(nativeDir, depth)) && fs.existsSync(path.join(nativeDir, texture));
    check(made, `${depth} and ${texture} are written`);
    if (!made || !twin.capture) continue;
    const { capture, notes } = await pageCapture(depth, texture);
    check(capture !== null && capture.equals(twin.capture),
      `${depth} T:${texture} gives the capture of its PNG twins (${capture?.length} bytes against ${twin.capture.length})`);
    const expectedNotes = variant === 'anim.gif'
      ? `'${texture.toUpperCase()}' has 2 frames: the first is used, the other 1 left.\n` +
        `'${depth.toUpperCase()}' has 3 frames: the first is used, the other 2 left.`
      : '';
    check(notes === expectedNotes, `${depth} T:${texture}: the page's notes are ${JSON.stringify(notes)}`);
  }

  // A netpbm depth map, which the browser does not decode: the page says so, as the program's
  // own refusal of the drawing.
  fs.writeFileSync(path.join(WORK, 'flat.pgm'), Buffer.concat([Buffer.from('P5 4 4 255\n'), Buffer.alloc(16, 128)]));
  await (await page.$('#depth-file')).uploadFile(path.join(WORK, 'flat.pgm'));
  await setForm({ p: '' });
  await start();
  await untilEnded();
  const refusal = await screenText();
  check(refusal.includes("Unable to open drawing 'FLAT.PGM'") && refusal.includes('netpbm') &&
    (await runInfo()).exitCode !== '0', 'a netpbm depth map is refused with the reason on the screen');

  // Words and models as depth maps, and the Print panel, against kaldrix-pcx and kaldrix.
  await checkWords();
  await checkModels();
  await checkPrint();

  // The 1280 x 1024 run, its depth map given through the file picker and its texture dropped.
  const big = 'DOME.PCX';
  const bigWords = [big, 'T:FINE.PCX', 'M:1280x1024'];
  const bigCapture = nativeCapture(bigWords, 'DOME_N.PCX');
  const picker = await page.$('#depth-file');
  await picker.uploadFile(path.join(nativeDir, big));
  await page.$eval('#texture-drop', (zone, bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], 'FINE.PCX'));
    zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, fs.readFileSync(path.join(EXAMPLES, 'FINE.PCX')).toString('base64'));
  await setForm({ mode: '1280x1024', p: 'dome_p.pcx' });
  await page.waitForFunction(() => document.getElementById('command-line').textContent ===
    'kaldrix DOME.PCX T:FINE.PCX M:1280x1024 P:dome_p.pcx');
  const times = [];
  let pageDome = null;
  for (let i = 0; i < 15; ++i) {
    await start();
    await untilEnded();
    times.push(await runInfo());
    if (i === 0) pageDome = await downloadedPcx('DOME_P.PCX');
  }
  check(pageDome !== null && pageDome.equals(bigCapture), `the 1280x1024 capture has the native bytes (${pageDome?.length} against ${bigCapture.length})`);
  if (pageDome && !pageDome.equals(bigCapture)) samePicture(pcxRgba(pageDome), pcxRgba(bigCapture), 'the 1280x1024 capture');
  // Natively the capture is written to the disk and flushed; the page's disk is memory, so the
  // native run is timed on a memory file system as well where there is one.
  const nativeTime = (cwd) => {
    for (const name of [big, 'FINE.PCX']) if (cwd !== nativeDir) fs.copyFileSync(path.join(nativeDir, name), path.join(cwd, name));
    const timing = spawnSync(KALDRIX_TIMING, ['20', ...bigWords, 'P:DOME_T.PCX'], { cwd, encoding: 'utf8' });
    check(timing.status === 0, `the native in-process timing runs in ${cwd}`);
    return Number(timing.stdout);
  };
  const diskMs = nativeTime(nativeDir);
  const memoryDir = fs.existsSync('/dev/shm') ? fs.mkdtempSync('/dev/shm/kaldrix-page-') : null;
  const nativeMs = memoryDir ? nativeTime(memoryDir) : diskMs;
  if (memoryDir) fs.rmSync(memoryDir, { recursive: true });
  const best = (key) => Math.min(...times.map(key));
  const work = best((t) => t.elapsedMs - t.waitedMs);
  const own = best((t) => t.elapsedMs - t.waitedMs - t.shownMs);
  console.log(`timing: the ${BUILD} build; the page ready ${loaded.readyMs.toFixed(1)} ms after its navigation began`);
  console.log(`timing: 1280x1024, ${big} 980x824, T:FINE.PCX, best of ${times.length} runs in the page and 20 native`);
  console.log(`timing: the first run in the page ${(times[0].elapsedMs - times[0].waitedMs).toFixed(1)} ms without its waits (the browser compiles the module's code again, optimised, as it runs)`);
  console.log(`timing: page run without its waits ${work.toFixed(1)} ms (program ${own.toFixed(1)} ms + showing the screen), ` +
    `whole run with the beep's pause ${best((t) => Number(t.elapsedMs)).toFixed(1)} ms; native in-process ${nativeMs.toFixed(1)} ms ` +
    `(${memoryDir ? 'in /dev/shm; ' : ''}${diskMs.toFixed(1)} ms with the capture flushed to ${nativeDir}); ` +
    `ratio ${(work / nativeMs).toFixed(2)} (program alone ${(own / nativeMs).toFixed(2)})`);
} finally {
  await browser.close();
  server.close();
}
console.log(failures ? `${failures} checks failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
