// The Reveal panel: a stereogram dropped or chosen here comes back as the depth it hides and as
// a red-cyan anaglyph of that depth. The work is the module's reveal, on a module of its own,
// made at the first stereogram, so that it never enters the machine's run.
'use strict';

window.kaldrixReveal = (() => {
  const element = (id) => document.getElementById(id);
  const panel = element('reveal');
  let module = null;
  let busy = false;

  function say(text, state) {
    element('reveal-status').textContent = text;
    panel.dataset.state = state;
  }

  function draw(canvasId, rgba, width, height) {
    const canvas = element(canvasId);
    canvas.width = width;
    canvas.height = height;
    // The module's memory may move once the call returns: the canvas takes its own copy now.
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height),
      0, 0);
  }

  async function reveal(file) {
    if (!file || busy) return;
    busy = true;
    say(`Reading ${file.name}...`, 'working');
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const { call } = await loadKaldrix();
      if (!module) module = await KaldrixModule();
      const at = module._malloc(Math.max(bytes.length, 1));
      module.HEAPU8.set(bytes, at);
      try {
        await call(module, 'kaldrix_reveal', ['number', 'number', 'string'],
          [at, bytes.length, file.name]);
      } finally {
        module._free(at);
      }
    } catch (error) {
      say(`The module failed: ${error}`, 'failed');
    }
    busy = false;
  }

  const zone = element('reveal-drop');
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('over');
    reveal(event.dataTransfer.files[0]);
  });
  element('reveal-file').addEventListener('change', (event) => reveal(event.target.files[0]));

  // What the module calls (web_reveal.cpp).
  return {
    shown(depth, anaglyph, width, height, report) {
      draw('reveal-depth', depth, width, height);
      draw('reveal-anaglyph', anaglyph, width, height);
      element('reveal-pictures').hidden = false;
      say(report, 'shown');
    },
    failed(reason) {
      element('reveal-pictures').hidden = true;
      say(reason, 'refused');
    },
  };
})();
