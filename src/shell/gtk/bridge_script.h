// The page side of the bridge, injected at document start into the
// application's own pages: `window.__zarvo.invoke(command, args)` answers
// a Promise with the command's reply (rejected with the error text), and
// `window.__zarvo.listen(event, callback)` receives back-end events.
#pragma once

namespace zarvo {

inline constexpr const char* kBridgeScript = R"JS(
(() => {
  if (location.protocol !== "zarvo:" || window.__zarvo) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zarvo;
  if (!handler) return;
  const listeners = new Map();
  const bridge = {
    invoke(cmd, args) {
      const body = args instanceof ArrayBuffer || ArrayBuffer.isView(args) ? args : (args === undefined ? {} : args);
      // A reply comes as its JSON text (window_shell.cpp, `WrittenReply`).
      return handler.postMessage({ cmd: String(cmd), args: body }).then((text) => JSON.parse(text)).catch((e) =>
        Promise.reject(e instanceof Error ? e.message : e));
    },
    listen(event, callback) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(callback);
      return () => { const set = listeners.get(event); if (set) set.delete(callback); };
    },
    __dispatch(event, payloadText) {
      const set = listeners.get(event);
      if (!set) return;
      let payload = null;
      try { payload = JSON.parse(payloadText); } catch (_) { payload = null; }
      for (const callback of Array.from(set)) {
        try { callback(payload, event); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, "__zarvo", { value: Object.freeze(bridge), writable: false, configurable: false });
})();
)JS";

}  // namespace zarvo
