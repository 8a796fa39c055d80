// The KALDRIX page in Debian's chromium, headless, driven by puppeteer-core: every run is also
// made by the native kaldrix on the same files, and the page must give the same text screens,
// the same pixels on its canvas and the same capture bytes. Then the 1280 x 1024 run's time in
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
