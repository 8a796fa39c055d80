// Put before the glue of the module built on JavaScript promise integration (CMakeLists.txt), so
// that it shares the glue's scope. Every import of the page's waits (suspending_js.h, named
// kaldrixSuspending_*) becomes a suspending import, and the exports that may wait (the run, the print, the reveal) promising ones: a
// wait suspends the run's WebAssembly stack until its promise settles, and the page awaits the
// run's promise. The module is instantiated here because those wrappers have to be in place
// before the instance exists.
Module['instantiateWasm'] = (imports, receiveInstance) => {
  const suspending = 'kaldrixSuspending_';
  // Inside the promise, so that a browser without the integration fails the module's loading
  // with the reason instead of leaving it loading.
  Promise.resolve().then(() => {
    for (const name of Object.keys(imports.env)) {
      if (name.startsWith(suspending)) {
        imports.env[name] = new WebAssembly.Suspending(imports.env[name]);
      }
    }
    return WebAssembly.instantiate(getBinary(wasmBinaryFile), imports);
  }).then(({ instance }) => {
    const exports = Object.assign({}, instance.exports);
    for (const name of ['kaldrix_run', 'kaldrix_stereogram', 'kaldrix_reveal']) {
      exports[name] = WebAssembly.promising(instance.exports[name]);
    }
    receiveInstance({ exports });
  }).catch((error) => abort(error));
  return {};
};
