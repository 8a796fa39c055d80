// The page around the program: the form that makes its command line, the files it reads and
// writes (the module's in-memory file system, directory /run), the canvas it shows, its keys
// and its beep. The program itself is the module, which kaldrix-load.js loads.
'use strict';

const page = {
  module: null,
  run: null,  // the run of a command line, one word a line (kaldrix-load.js)
  depth: null,    // {name, bytes}
  texture: null,  // {name, bytes}
  keys: [],
  running: false,
  audio: null,
  tone: null,
  downloadUrls: [],
  // Called whenever the form or its pictures change: the panels beside the run (Print) show
  // their own command lines from them.
  formWatchers: [],
  boxWidth: 720,  // the screen's box in CSS pixels
  boxHeight: 400,
};

const $ = (id) => document.getElementById(id);
const workDirectory = '/run';
// Where a capture's PNG is made, apart from the run's disk.
const convertedDirectory = '/converted';

// Extended keys: 0 and then the scan code, as the BIOS gives them.
const scanCodes = {
  ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4B, ArrowRight: 0x4D, Home: 0x47, End: 0x4F,
  PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53, F1: 0x3B, F2: 0x3C, F3: 0x3D,
  F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44, F11: 0x85, F12: 0x86,
};
const characterKeys = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };

// The DOS key codes of a key press, or null for a key that gives none (Shift alone).
function keyCodes(event) {
  if (event.key in characterKeys) return [characterKeys[event.key]];
  if (event.key in scanCodes) return [0, scanCodes[event.key]];
  if (event.key.length !== 1) return null;
  const code = event.key.charCodeAt(0);
  if (event.ctrlKey && /^[a-z]$/i.test(event.key)) return [code & 0x1F];
  return code < 256 ? [code] : null;
}

// What the module calls: window.kaldrixHost (see web_frontend.cpp and web_main.cpp).
window.kaldrixHost = {
  // `rgba` lies in the module's memory; the canvas takes its own copy.
  show(rgba, width, height, text) {
    resizeCanvas(width, height);
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
    screenContext().putImageData(new ImageData(pixels, width, height), 0, 0);
    $('screen').dataset.mode = text ? 'text' : 'graphics';
    if (text) $('screen-text').textContent = text;
  },
  clear(width, height) {
    if (!resizeCanvas(width, height)) screenContext().clearRect(0, 0, width, height);
    $('screen').dataset.mode = 'graphics';
  },
  waiting(waiting) {
    document.body.dataset.waiting = waiting ? 'key' : '';
    $('status').textContent = waiting ? 'The program waits for a key.' : 'Running.';
  },
  nextKey() {
    return page.keys.length ? page.keys.shift() : -1;
  },
  toneOn(hz) {
    if (!page.audio) return;
    this.toneOff();
    const oscillator = page.audio.createOscillator();
    const gain = page.audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    gain.gain.value = 0.1;
    oscillator.connect(gain).connect(page.audio.destination);
    oscillator.start();
    page.tone = oscillator;
  },
  toneOff() {
    if (page.tone) page.tone.stop();
    page.tone = null;
  },
  // A word from the import about a picture, such as the frames of a GIF it left.
  note(text) {
    const notes = $('notes');
    notes.textContent += `${notes.textContent ? '\n' : ''}${text}`;
  },
  failed(reason) {
    $('status').textContent = `The page cannot run the program: ${reason}.`;
  },
  // Times in milliseconds: the whole run, its waits (keys, the beep's pause, the browser's
  // turns while it draws), and the drawing of its screens for the canvas.
  runEnded(exitCode, elapsedMs, waitedMs, shownMs) {
    const info = $('run-info');
    Object.assign(info.dataset, { exitCode, elapsedMs: elapsedMs.toFixed(3),
                                  waitedMs: waitedMs.toFixed(3), shownMs: shownMs.toFixed(3) });
    info.textContent = `Exit code ${exitCode}. The run took ${elapsedMs.toFixed(1)} ms: ` +
      `${waitedMs.toFixed(1)} ms waiting, ${shownMs.toFixed(1)} ms showing the screen, ` +
      `${(elapsedMs - waitedMs - shownMs).toFixed(1)} ms the program's own work.`;
  },
};

// The screen is opaque, and every frame is a whole picture put in from memory: a canvas kept in
// memory takes it without a round trip through the GPU.
function screenContext() {
  return $('screen').getContext('2d', { alpha: false, willReadFrequently: true });
}

// A canvas given a new size is cleared as well; gives whether the size was new.
function resizeCanvas(width, height) {
  const canvas = $('screen');
  if (canvas.width === width && canvas.height === height) return false;
  canvas.width = width;
  canvas.height = height;
  fitCanvas();
  return true;
}

// The largest whole number of device pixels per picture pixel that fits the box, at least 1.
// The box's size comes from its ResizeObserver: asking the box would make the browser lay out
// the page in the middle of a run.
function fitCanvas() {
  const canvas = $('screen');
  const ratio = window.devicePixelRatio || 1;
  const scale = Math.max(1, Math.floor(Math.min(page.boxWidth * ratio / canvas.width,
                                                page.boxHeight * ratio / canvas.height)));
  canvas.style.width = `${canvas.width * scale / ratio}px`;
  canvas.style.height = `${canvas.height * scale / ratio}px`;
  canvas.dataset.scale = scale;
}

// The program's file name for a picture: its own name without any directory.
function baseName(name) {
  return name.replace(/^.*[\\/]/, '');
}

function optionWords() {
  const words = [];
  if (page.texture) words.push(`T:${page.texture.name}`);
  words.push(`M:${$('mode').value}`);
  for (const [id, letter] of [['opt-w', 'W'], ['opt-d', 'D'], ['opt-f', 'F'], ['opt-p', 'P']]) {
    const value = $(id).value.trim();
    if (value !== '') words.push(`${letter}:${value}`);
  }
  for (const [id, letter] of [['opt-b', 'B'], ['opt-r', 'R'], ['opt-i', 'I'], ['opt-n', 'N'],
                              ['opt-e', 'E']]) {
    if ($(id).checked) words.push(letter);
  }
  const seed = $('opt-seed').value.trim();
  if (seed !== '') words.push('--seed', seed);
  return words;
}

function commandWords() {
  return page.depth ? [page.depth.name, ...optionWords()] : [];
}

// The commands that make the depth map first, where the page makes it (words).
function preparingCommands() {
  return page.depth && page.depth.command ? [page.depth.command().map(quoted).join(' ')] : [];
}

function quoted(word) {
  return /^[\w.:\\/+-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`;
}

function showCommandLine() {
  $('command-line').textContent = [...preparingCommands(),
    ['kaldrix', ...commandWords()].map(quoted).join(' ')].join(' && ');
  $('start').disabled = page.running || !page.module || !page.depth;
  for (const watcher of page.formWatchers) watcher();
}

function choose(kind, name, bytes) {
  page[kind] = { name: baseName(name), bytes };
  $(`${kind}-name`).textContent = page[kind].name;
  showCommandLine();
}

async function chooseFile(kind, file) {
  if (file) choose(kind, file.name, new Uint8Array(await file.arrayBuffer()));
}

function chooseExample(kind, name) {
  choose(kind, name, page.module.FS.readFile(`/examples/${name}`));
}

// A fresh disk for every run: the pictures chosen, nothing else, so that a capture made by P
// is KAL00000.PCX again. A depth map the page makes (words) is made now, for the mode chosen.
// Gives false, with the reason in the status, where it cannot be made.
function prepareDisk() {
  const FS = page.module.FS;
  for (const name of FS.readdir(workDirectory)) {
    if (name !== '.' && name !== '..') FS.unlink(`${workDirectory}/${name}`);
  }
  if (page.depth && page.depth.prepare) page.depth.bytes = page.depth.prepare();
  if (page.depth && !page.depth.bytes) return false;
  for (const picture of [page.depth, page.texture]) {
    if (picture) FS.writeFile(`${workDirectory}/${picture.name}`, picture.bytes);
  }
  return true;
}

function sameBytes(a, b) {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

// The files the run made: whatever is on the disk besides the pictures it was given as they
// were given (a capture may replace one of them).
function madeFiles() {
  const FS = page.module.FS;
  const given = new Map([page.depth, page.texture].filter(Boolean).map((p) => [p.name, p.bytes]));
  return FS.readdir(workDirectory).filter((n) => n !== '.' && n !== '..' &&
    !(given.has(n) && sameBytes(given.get(n), FS.readFile(`${workDirectory}/${n}`))));
}

function offerFile(link, path, name) {
  const type = /\.png$/i.test(name) ? 'image/png' : 'image/x-pcx';
  const url = URL.createObjectURL(new Blob([page.module.FS.readFile(path)], { type }));
  page.downloadUrls.push(url);
  link.href = url;
  link.download = name;
  link.textContent = `Download ${name}`;
  link.hidden = false;
}

// The capture is offered as PNG, which any viewer opens: a PCX capture as the palette PNG of
// its pixels and palette, beside the PCX itself. The PNG goes to the download at once.
function offerCaptures() {
  for (const url of page.downloadUrls) URL.revokeObjectURL(url);
  page.downloadUrls = [];
  const made = madeFiles();
  $('download').hidden = $('download-pcx').hidden = true;
  $('saved').textContent = made.length ? `Saved '${made[0]}'.` : '';
  if (made.length === 0) return;
  const name = made[0];
  const path = `${workDirectory}/${name}`;
  if (/\.png$/i.test(name)) {
    offerFile($('download'), path, name);
  } else {
    const pngName = `${name.replace(/\.[^.]*$/, '')}.PNG`;
    const pngPath = `${convertedDirectory}/${pngName}`;
    const converted = page.module.ccall('kaldrix_png_of_pcx', 'number', ['string', 'string'],
                                        [path, pngPath]) === 0;
    if (converted) offerFile($('download'), pngPath, pngName);
    offerFile($('download-pcx'), path, name);
    if (converted) page.module.FS.unlink(pngPath);
  }
  ($('download').hidden ? $('download-pcx') : $('download')).click();
}

async function run(words) {
  if (page.running) return;
  page.running = true;
  document.body.dataset.state = 'running';
  showCommandLine();
  if (!page.audio && window.AudioContext) page.audio = new AudioContext();
  page.keys = [];
  $('download').hidden = $('download-pcx').hidden = true;
  $('saved').textContent = '';
  $('notes').textContent = '';
  $('run-info').textContent = '';
  $('status').textContent = 'Running: keys go to the program.';
  $('screen').focus();
  try {
    // A depth map that cannot be made has said why in the status.
    if (prepareDisk()) {
      await page.run(words.join('\n'));
      offerCaptures();
      $('status').textContent = 'The run has ended.';
    }
  } catch (error) {
    $('status').textContent = `The module failed: ${error}`;
  }
  page.running = false;
  document.body.dataset.waiting = '';
  document.body.dataset.state = 'done';
  showCommandLine();
}

function watchDrop(kind) {
  const zone = $(`${kind}-drop`);
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('over');
    chooseFile(kind, event.dataTransfer.files[0]);
  });
  $(`${kind}-file`).addEventListener('change', (event) => chooseFile(kind, event.target.files[0]));
}

function wireForm() {
  watchDrop('depth');
  watchDrop('texture');
  wireSources();
  wirePrint();
  $('texture-clear').addEventListener('click', () => {
    page.texture = null;
    $('texture-file').value = '';
    $('texture-name').textContent = 'none: random noise';
    showCommandLine();
  });
  for (const button of document.querySelectorAll('#examples button')) {
    button.addEventListener('click', () => {
      if (button.dataset.depth) chooseExample('depth', button.dataset.depth);
      if (button.dataset.texture) chooseExample('texture', button.dataset.texture);
    });
  }
  $('run-form').addEventListener('input', showCommandLine);
  $('run-form').addEventListener('submit', (event) => {
    event.preventDefault();
    if (page.depth) run(commandWords());
  });
  $('help').addEventListener('click', () => run([]));
  document.addEventListener('keydown', (event) => {
    if (!page.running) return;
    const codes = keyCodes(event);
    if (!codes) return;
    event.preventDefault();
    page.keys.push(...codes);
  });
  // The box's size in device pixels changes with the window and with the device pixel ratio
  // (zoom, another monitor), which need not come with a resize event.
  new ResizeObserver(([entry]) => {
    const [size] = entry.contentBoxSize;
    page.boxWidth = size.inlineSize;
    page.boxHeight = size.blockSize;
    fitCanvas();
  }).observe($('screen-box'), { box: 'device-pixel-content-box' });
}

loadKaldrix().then(({ build, module, call, run }) => {
  page.module = module;
  page.call = call;
  page.run = run;
  document.body.dataset.build = build;
  module.FS.mkdir(workDirectory);
  module.FS.mkdir(convertedDirectory);
  module.FS.chdir(workDirectory);
  wireForm();
  fitCanvas();
  showCommandLine();
  document.body.dataset.state = 'ready';
  document.body.dataset.readyMs = performance.now().toFixed(1);
  $('status').textContent = 'Choose a depth map, or an example, and start.';
}, (error) => {
  $('status').textContent = `The module did not load: ${error}`;
});
