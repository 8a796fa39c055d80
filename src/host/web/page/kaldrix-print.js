// The Print panel: the depth map, the texture and the options of the run form drawn at any size,
// in pixels or as a print in inches or centimetres, by the converter's stereogram verb compiled
// into the module (kaldrix-pcx stereogram), to a PNG.
'use strict';

const printFile = 'PRINT.PNG';

// The converter's words after its name, the verb first.
function printWords() {
  const words = ['stereogram'];
  if (page.texture) words.push('--texture', page.texture.name);
  for (const [id, option] of [['opt-w', '--period'], ['opt-d', '--zero'], ['opt-f', '--factor']]) {
    const value = $(id).value.trim();
    if (value !== '') words.push(option, value);
  }
  for (const [id, option] of [['opt-b', '--bw'], ['opt-r', '--marks'], ['opt-i', '--invert'],
                              ['opt-n', '--no-border']]) {
    if ($(id).checked) words.push(option);
  }
  const seed = $('opt-seed').value.trim();
  if (seed !== '') words.push('--seed', seed);
  const size = `${$('print-width').value.trim()}x${$('print-height').value.trim()}`;
  const unit = $('print-unit').value;
  words.push(...(unit === 'px' ? ['--size', size] : ['--print', `${size}${unit}`]));
  for (const [id, option] of [['print-dpi', '--dpi'], ['print-oversample', '--oversample']]) {
    const value = $(id).value.trim();
    if (value !== '') words.push(option, value);
  }
  words.push(page.depth ? page.depth.name : 'DEPTH', printFile);
  return words;
}

function showPrintCommand() {
  $('print-command-line').textContent = [...preparingCommands(),
    ['kaldrix-pcx', ...printWords()].map(quoted).join(' ')].join(' && ');
  $('print-make').disabled = page.running || !page.module || !page.depth;
}

// What the converter said, without the progress line it keeps rewriting on a terminal.
window.kaldrixHost.converterSaid = (exitCode, out, err) => {
  const said = `${out}${err}`.split('\n').map((line) => line.replace(/^.*\r(\x1b\[K)?/, ''));
  $('print-messages').textContent = said.filter((line) => line !== '').join('\n');
  $('print-form').dataset.exitCode = exitCode;
};

async function makePrint() {
  if (page.running || !page.depth) return;
  page.running = true;
  document.body.dataset.state = 'running';
  showCommandLine();
  for (const url of page.downloadUrls) URL.revokeObjectURL(url);
  page.downloadUrls = [];
  $('print-download').hidden = true;
  $('print-messages').textContent = 'Drawing...';
  delete $('print-form').dataset.exitCode;
  try {
    if (prepareDisk()) {
      const exitCode = await page.call(page.module, 'kaldrix_stereogram', ['string'],
                                        [printWords().join('\n')]);
      if (exitCode === 0) offerFile($('print-download'), `${workDirectory}/${printFile}`, printFile);
    } else {
      $('print-messages').textContent = $('status').textContent;
    }
  } catch (error) {
    $('print-messages').textContent = `The module failed: ${error}`;
  }
  page.running = false;
  document.body.dataset.state = 'done';
  showCommandLine();
}

function wirePrint() {
  $('print-form').addEventListener('input', showPrintCommand);
  page.formWatchers.push(showPrintCommand);
  $('print-form').addEventListener('submit', (event) => {
    event.preventDefault();
    makePrint();
  });
  showPrintCommand();
}
