// The page's JavaScript that the program waits for (a key, a pause, the browser's decoding),
// written once for both builds of the module. The Asyncify build rewinds the program's stack
// around the body's await. The build on JavaScript promise integration imports the body as a
// function that gives its promise, under a name the loader knows (jspi_instantiate.js): it wraps
// each such import as a suspending one, so that the module's stack is simply suspended.
#pragma once

#include <emscripten.h>

#ifdef KALDRIX_WEB_JSPI
#define KALDRIX_SUSPENDING_JS(ret, name, params, ...) \
  _EM_JS(ret, name, kaldrixSuspending_##name, params, \
         "{ return (async () => " #__VA_ARGS__ ")(); }")
#else
#define KALDRIX_SUSPENDING_JS(ret, name, params, ...) EM_ASYNC_JS(ret, name, params, __VA_ARGS__)
#endif
