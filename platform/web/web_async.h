#pragma once
// ZIGZO_WEB_ASYNC_JS(ret, name, (params), { body }): a function of the page whose JavaScript body
// may `await`, and whose C++ caller waits for it, the page running meanwhile. The page has two
// programs (platform/web/page.cmake):
//  - the default one, where the browser suspends the WebAssembly itself (JavaScript Promise
//    Integration): the function is an import returning the body's promise, which
//    web_jspi.js wraps in WebAssembly.Suspending when it instantiates the program; it finds these
//    imports by the call of Module.zigzo.suspending in their text;
//  - the fallback for browsers without it (ZIGZO_WEB_ASYNCIFY), where Asyncify unwinds and rewinds
//    the program's stack around the wait (EM_ASYNC_JS).

#include <emscripten.h>

#ifdef ZIGZO_WEB_ASYNCIFY
#define ZIGZO_WEB_ASYNC_JS(ret, name, params, ...) EM_ASYNC_JS(ret, name, params, __VA_ARGS__)
#else
// The JavaScript arrow as it stands (clang-format would split it):
// clang-format off
#define ZIGZO_WEB_ASYNC_JS(ret, name, params, ...) \
    EM_JS(ret, name, params, { return Module.zigzo.suspending(async () => __VA_ARGS__); })
// clang-format on
#endif

namespace zigzo::web {

// Runs the program's entry where these functions can wait: in the fallback at once, main's result
// its own; in the default program once main has returned 0, through WebAssembly.promising.
int runSuspendable(int (*entry)());

} // namespace zigzo::web
