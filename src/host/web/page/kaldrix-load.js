// Loads the program's module, one of its two builds, and only that one: kaldrix-jspi.js (waits
// on JavaScript promise integration, WebAssembly's own exceptions) where the browser has both,
// kaldrix.js (Asyncify, exceptions through JavaScript) elsewhere. `?build=asyncify` or
// `?build=jspi` in the page's address chooses instead, to try either in one browser.
'use strict';

// A module of one function whose body is a try block that catches everything: valid only where
// the browser has WebAssembly's exceptions.
const wasmExceptionsProbe = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0, 10, 8, 1, 6, 0, 6, 64, 25, 11, 11,
]);

function browserHasJspi() {
  return typeof WebAssembly === 'object' && typeof WebAssembly.Suspending === 'function' &&
    typeof WebAssembly.promising === 'function' && WebAssembly.validate(wasmExceptionsProbe);
}

// The Asyncify build's run: ccall rewinds and unwinds around each wait, and keeps the argument
// on the module's stack until the run's promise settles.
function runRewinding(module, words) {
  return module.ccall('kaldrix_run', 'number', ['string'], [words], { async: true });
}

// The promising build's run. Not through ccall: it would give the stack's space back (the stack
// pointer moved up) as soon as the call returns its promise, under the suspended run's frames.
async function runSuspending(module, words) {
  const size = module.lengthBytesUTF8(words) + 1;
  const address = module._malloc(size);
  if (!address) throw new Error('no memory for the command line');
  module.stringToUTF8(words, address, size);
  try {
    return await module._kaldrix_run(address);
  } finally {
    module._free(address);
  }
}

const kaldrixBuilds = {
  jspi: { script: 'kaldrix-jspi.js', run: runSuspending },
  asyncify: { script: 'kaldrix.js', run: runRewinding },
};

function chosenBuild() {
  const asked = new URLSearchParams(location.search).get('build');
  if (Object.hasOwn(kaldrixBuilds, asked)) return asked;
  return browserHasJspi() ? 'jspi' : 'asyncify';
}

// The module's script, fetched from the moment this script runs rather than when the page's
// own script has been fetched and run.
const kaldrixLoading = (() => {
  const build = chosenBuild();
  const { script, run } = kaldrixBuilds[build];
  const loaded = new Promise((resolve, fail) => {
    const element = document.createElement('script');
    element.src = script;
    element.onload = resolve;
    element.onerror = () => fail(new Error(`${script} did not load`));
    document.head.append(element);
  });
  return loaded.then(() => KaldrixModule())
    .then((module) => ({ build, module, run: (words) => run(module, words) }));
})();

// Gives {build, module, run(words)}: the build's name, the module (its FS, ccall), and the run
// of the command line `words` (one word a line), which settles with the exit code.
function loadKaldrix() {
  return kaldrixLoading;
}
