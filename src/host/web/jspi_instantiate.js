// Put before the glue of the module built on JavaScript promise integration (CMakeLists.txt), so
// that it shares the glue's scope. Every import of the page's waits (suspending_js.h, named
// kaldrixSuspending_*) becomes a suspending import, and the run's export a promising one: a
// wait suspends the run's WebAssembly stack until its promise settles, and the page awaits the
// run's promise. The module is instantiated here because those wrappers have to be in place
// before the instance exists.
Module['instantiateWasm'] = (imports, receiveInstance) => {
  const suspending = 'kaldrixSuspending_';
  for (const name of Object.keys(imports.env)) {
    if (name.startsWith(suspending)) {
      imports.env[name] = new WebAssembly.Suspending(imports.env[name]);
    }
  }
  WebAssembly.instantiate(getBinary(wasmBinaryFile), imports).then(({ instance }) => {
    const exports = Object.assign({}, instance.exports);
    exports.kaldrix_run = WebAssembly.promising(instance.exports.kaldrix_run);
    receiveInstance({ exports });
  }, (error) => abort(error));
  return {};
};
