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

// The Asyncify build's call of an export that may wait: ccall rewinds and unwinds around each
// wait, and keeps string arguments on the module's stack until the call's promise settles.
function callRewinding(module, name, types, args) {
  return module.ccall(name, 'number', types, args, { async: true });
}

// The promising build's call of such an export. Not through ccall: it would give the stack's
// space back (the stack pointer moved up) as soon as the call returns its promise, under the
// suspended call's frames. String arguments go to memory taken with malloc instead.
async function callSuspending(module, name, types, args) {
  const taken = [];
  try {
    const words = args.map((arg, index) => {
      if (types[index] !== 'string') return arg;
      const size = module.lengthBytesUTF8(arg) + 1;
      const address = module._malloc(size);
      if (!address) throw new Error(`no memory for the argument of ${name}`);
      taken.push(address);
      module.stringToUTF8(arg, address, size);
      return address;
    });
    return await module[`_${name}`](...words);
  } finally {
    for (const address of taken) module._free(address);
  }
}

const kaldrixBuilds = {
  jspi: { script: 'kaldrix-jspi.js', call: callSuspending },
  asyncify: { script: 'kaldrix.js', call: callRewinding },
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
  const { script, call } = kaldrixBuilds[build];
  const loaded = new Promise((resolve, fail) => {
    const element = document.createElement('script');
    element.src = script;
    element.onload = resolve;
    element.onerror = () => fail(new Error(`${script} did not load`));
    document.head.append(element);
  });
  return loaded.then(() => KaldrixModule())
    .then((module) => ({
      build,
      module,
      call,
      run: (words) => call(module, 'kaldrix_run', ['string'], [words]),
    }));
})();

// Gives {build, module, call, run(words)}: the build's name, the module (its FS, ccall), the
// call of an export that may wait for the browser, in this module or another instance of the same
// build (`call(module, name, types, args)`, ccall's types, settling with the export's number), and
// the run of the command line `words` (one word a line), which settles with the exit code.
function loadKaldrix() {
  return kaldrixLoading;
}
