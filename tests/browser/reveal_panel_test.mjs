// The page's Reveal panel in Debian's chromium, headless, driven by puppeteer-core: a stereogram
// drawn by the native kaldrix-pcx, chosen in the panel, must come back as the depth and the
// anaglyph the native reveal makes of the same file, pixel for pixel, and the depth must show the
// depth map the stereogram was drawn from; a picture that is no stereogram is refused with the
// native reveal's reason.
//
// Environment: KALDRIX (the native program; kaldrix-pcx lies beside it), SITE (the built page),
// WORK (an empty directory), CHROMIUM (default /usr/bin/chromium).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const { KALDRIX, SITE, WORK } = process.env;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const CONVERTER = path.join(path.dirname(KALDRIX), 'kaldrix-pcx');
const EXAMPLES = path.join(path.dirname(new URL(import.meta.url).pathname), '../../examples');

let failures = 0;
function check(condition, message) {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${message}`);
  if (!condition) failures += 1;
}

function converter(words) {
  const result = spawnSync(CONVERTER, words, { cwd: WORK, encoding: 'utf8' });
  return { status: result.status, stderr: result.stderr };
}

// A picture file as RGBA, read by PIL: {width, height, rgba}.
function pilRgba(file) {
  const read = spawnSync('/usr/bin/python3', ['-c', `
import sys
from PIL import Image
i = Image.open(sys.argv[1])
if i.mode == "LA":
    i = i.getchannel("L")
i = i.convert("RGBA")
print(i.size[0], i.size[1])
sys.stdout.flush()
sys.stdout.buffer.write(i.tobytes())`, file], { maxBuffer: 1 << 28 });
  const text = read.stdout;
  const newline = text.indexOf(10);
  const [width, height] = text.subarray(0, newline).toString().split(' ').map(Number);
  return { width, height, rgba: text.subarray(newline + 1) };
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

function serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((request, response) => {
    let file = path.join(root, path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    if (!file.startsWith(root) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- The native side -------------------------------------------------------------------------

const depthMap = path.join(EXAMPLES, 'SHAPES.PCX');
check(converter(['stereogram', depthMap, 'shapes.png']).status === 0, 'kaldrix-pcx draws the stereogram');
const native = converter(['reveal', 'shapes.png', 'depth.png', '--anaglyph', 'anaglyph.png']);
check(native.status === 0, `the native reveal reads it (${native.stderr.trim()})`);
check(converter(['png', depthMap, 'truth.png']).status === 0, 'the depth map as PNG');
check(converter(['stereogram', depthMap, 'shapes.pcx']).status === 0, 'kaldrix-pcx draws it as a PCX capture');
check(converter(['reveal', 'shapes.pcx', 'depth-pcx.png']).status === 0, 'the native reveal reads the PCX');
fs.copyFileSync(path.join(EXAMPLES, 'hills.png'), path.join(WORK, 'hills.png'));
const refused = converter(['reveal', 'hills.png', 'no.png']);
check(refused.status === 1, 'the native reveal refuses a depth map');

// --- The page --------------------------------------------------------------------------------

const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--user-data-dir=${path.join(WORK, 'profile')}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const server = await serve(path.resolve(SITE));
const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: false, args });
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => check(false, `no error in the page: ${error.message}`));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('body[data-state=ready]', { timeout: 60000 });

  const revealed = async (file) => {
    await page.$eval('#reveal', (e) => { e.dataset.state = 'empty'; });
    await (await page.$('#reveal-file')).uploadFile(path.join(WORK, file));
    await page.waitForSelector('#reveal[data-state=shown], #reveal[data-state=refused], #reveal[data-state=failed]',
      { timeout: 120000 });
    return page.$eval('#reveal', (e) => ({ state: e.dataset.state, status: document.getElementById('reveal-status').textContent }));
  };
  const canvasRgba = async (id) => {
    const { width, height, base64 } = await page.$eval(`#${id}`, (canvas) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
      return { width: canvas.width, height: canvas.height, base64: btoa(text) };
    });
    return { width, height, rgba: Buffer.from(base64, 'base64') };
  };

  const shown = await revealed('shapes.png');
  check(shown.state === 'shown' && shown.status.startsWith('period W = 100'),
    `the panel reveals the stereogram: ${JSON.stringify(shown)}`);
  const depth = await canvasRgba('reveal-depth');
  samePicture(depth, pilRgba(path.join(WORK, 'depth.png')), 'the depth shown is the native reveal\'s');
  samePicture(await canvasRgba('reveal-anaglyph'), pilRgba(path.join(WORK, 'anaglyph.png')),
    'the anaglyph shown is the native reveal\'s');
  check(await page.$eval('#reveal-pictures', (e) => !e.hidden), 'the pictures are shown');

  // The depth shown against the depth map drawn: somewhere in the revealed picture (where kaldrix
  // placed the depth map beside its pattern strip), the depth map's shapes are brighter than its
  // plane. Every fourth pixel of the depth map, at every place it can lie.
  const truth = pilRgba(path.join(WORK, 'truth.png'));
  const samples = [];
  for (let ty = 0; ty < truth.height; ty += 4) {
    for (let tx = 0; tx < truth.width; tx += 4) {
      const level = truth.rgba[(ty * truth.width + tx) * 4];
      if (level > 140 || level === 128) samples.push([tx, ty, level > 140]);
    }
  }
  let best = { contrast: -Infinity };
  for (let dy = 0; dy + truth.height <= depth.height; ++dy) {
    for (let dx = 0; dx + truth.width <= depth.width; ++dx) {
      const sums = [0, 0, 0, 0];
      for (const [tx, ty, near] of samples) {
        sums[near ? 0 : 2] += depth.rgba[((ty + dy) * depth.width + tx + dx) * 4];
        sums[near ? 1 : 3] += 1;
      }
      const contrast = sums[0] / sums[1] - sums[2] / sums[3];
      if (contrast > best.contrast) best = { contrast, dx, dy };
    }
  }
  check(best.contrast > 60,
    `the depth map's shapes show nearer than its plane, by ${best.contrast.toFixed(1)} grey levels on average, at (${best.dx}, ${best.dy})`);

  // A capture as kaldrix saves it, a PCX that the browser does not read: the module's own reader.
  const pcx = await revealed('shapes.pcx');
  check(pcx.state === 'shown', `the panel reveals a PCX capture: ${JSON.stringify(pcx)}`);
  samePicture(await canvasRgba('reveal-depth'), pilRgba(path.join(WORK, 'depth-pcx.png')),
    'the depth of the PCX shown is the native reveal\'s');

  const refusal = await revealed('hills.png');
  const reason = refused.stderr.trim().replace(/^kaldrix-pcx: /, '');
  check(refusal.state === 'refused' && refusal.status === reason,
    `a depth map is refused with the native reason: ${JSON.stringify(refusal.status)}`);
  check(await page.$eval('#reveal-pictures', (e) => e.hidden), 'and no picture is shown for it');
} finally {
  await browser.close();
  server.close();
}
console.log(failures ? `${failures} checks failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
