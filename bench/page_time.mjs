// The page's times in Debian's chromium, headless: how long a fresh page takes to be ready, its
// first run, and the program's part of a run against the native in-process time. The run: 1280 x
// 1024, a 980 x 824 dome, the bundled FINE texture, a PCX capture (no key is waited for).
//
//   node bench/page_time.mjs SITE [QUERY] [LOADS]
//
// SITE: the built page (tools/web puts it in build-web/site); QUERY: added to the page's address,
// `?build=asyncify` for the fallback; LOADS: fresh loads (default 10). KALDRIX_TIMING, when set,
// is the native kaldrix-web-timing to compare with (its 20 runs on /dev/shm). puppeteer-core is
// taken from tests/browser (npm ci there first). Prints one Markdown table row.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const require = createRequire(new URL('../tests/browser/package.json', import.meta.url));
const { default: puppeteer } = await import(require.resolve('puppeteer-core'));

const [site, query = '', loadsArgument = '10'] = process.argv.slice(2);
if (!site) {
  console.error('usage: node bench/page_time.mjs SITE [QUERY] [LOADS]');
  process.exit(2);
}
const loads = Number(loadsArgument);
const work = fs.mkdtempSync(path.join(fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir(), 'page-time-'));
const examples = new URL('../examples', import.meta.url).pathname;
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
image.save("DOME.PCX")`], { cwd: work });
fs.copyFileSync(path.join(examples, 'FINE.PCX'), path.join(work, 'FINE.PCX'));

const root = path.resolve(site);
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://x').pathname.slice(1) || 'index.html';
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root) || !fs.existsSync(file)) return response.writeHead(404).end();
  const type = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' }[path.extname(file)];
  response.writeHead(200, { 'Content-Type': type || 'application/octet-stream' }).end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const address = `http://127.0.0.1:${server.address().port}/${query}`;

const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(work, 'profile')}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: false, args });

// A fresh page, timed from its navigation's start to the moment it says it is ready.
async function freshPage() {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  await page.evaluateOnNewDocument(() => {
    new MutationObserver((changes, observer) => {
      if (document.body?.dataset.state !== 'ready') return;
      window.readyAt = performance.now();
      observer.disconnect();
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-state'] });
  });
  await page.goto(address);
  await page.waitForFunction(() => window.readyAt !== undefined, { timeout: 60000 });
  const readyMs = await page.evaluate(() => window.readyAt);
  await (await page.$('#depth-file')).uploadFile(path.join(work, 'DOME.PCX'));
  await page.click('#example-fine');
  await page.select('#mode', '1280x1024');
  await page.$eval('#opt-p', (field) => {
    field.value = 'dome.pcx';
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  return { page, readyMs };
}

async function timedRun(page) {
  await page.waitForFunction(() => !document.getElementById('start').disabled);
  await page.click('#start');
  await page.waitForFunction(() => document.body.dataset.state === 'done', { timeout: 60000 });
  const info = await page.$eval('#run-info', (e) => ({ ...e.dataset }));
  return { work: info.elapsedMs - info.waitedMs, own: info.elapsedMs - info.waitedMs - info.shownMs };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ready = [];
const first = [];
for (let i = 0; i < loads; ++i) {
  const { page, readyMs } = await freshPage();
  ready.push(readyMs);
  first.push((await timedRun(page)).work);
  await page.close();
}
const { page } = await freshPage();
const runs = [];
for (let i = 0; i < 15; ++i) runs.push(await timedRun(page));
await browser.close();
server.close();

const own = Math.min(...runs.map((run) => run.own));
let native = NaN;
if (process.env.KALDRIX_TIMING) {
  const timing = spawnSync(process.env.KALDRIX_TIMING, ['20', 'DOME.PCX', 'T:FINE.PCX', 'M:1280x1024', 'P:DOME_T.PCX'],
    { cwd: work, encoding: 'utf8' });
  native = Number(timing.stdout);
}
fs.rmSync(work, { recursive: true });
const module = fs.readdirSync(root).filter((name) => /^kaldrix(-jspi)?\.js$/.test(name))
  .map((name) => `${name} ${(fs.statSync(path.join(root, name)).size / 1e6).toFixed(2)} MB`).join(', ');
const f = (value) => value.toFixed(1);
console.log('| page | load: median / best ms | first run ms: median / best | program ms (best of 15) | native ms | ratio | modules |');
console.log('|---|---:|---:|---:|---:|---:|---|');
console.log(`| ${address} | ${f(median(ready))} / ${f(Math.min(...ready))} | ${f(median(first))} / ${f(Math.min(...first))} | ` +
  `${f(own)} | ${f(native)} | ${(own / native).toFixed(2)} | ${module} |`);
