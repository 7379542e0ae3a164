// The page side of the bridge, injected at document start into the
// application's own pages: `window.__zarvo.invoke(command, args)` answers
// a Promise with the command's reply (rejected with the error text), and
// `window.__zarvo.listen(event, callback)` receives back-end events.
#pragma once

namespace zarvo {

// Where the page fetches a large reply's text, by the key it was sent
// (window_shell.cpp, `send_written_reply`); the script below names it too.
inline constexpr const char* kFetchedReplyPath = "/__reply/";

inline constexpr const char* kBridgeScript = R"JS(
(() => {
  if (location.protocol !== "zarvo:" || window.__zarvo) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zarvo;
  if (!handler) return;
  const listeners = new Map();
  const fetchText = window.fetch.bind(window);
  // While a large reply is fetched, events wait behind it, so the page sees
  // them after the reply, in the order they came, as it does other replies.
  let fetching = 0;
  const held = [];
  const deliver = (event, payloadText) => {
    const set = listeners.get(event);
    if (!set) return;
    let payload = null;
    try { payload = JSON.parse(payloadText); } catch (_) { payload = null; }
    for (const callback of Array.from(set)) {
      try { callback(payload, event); } catch (e) { console.error(e); }
    }
  };
  // Released in a task of their own, once the reply's callbacks have run.
  const release = new MessageChannel();
  release.port1.onmessage = () => {
    while (!fetching && held.length) deliver(...held.shift());
  };
  // A large reply comes as [key]: its text is fetched once from the app.
  const fetchReply = (key) => {
    fetching += 1;
    return fetchText("zarvo://app/__reply/" + encodeURIComponent(key), { cache: "no-store" })
      .then((response) => response.ok ? response.text() : Promise.reject("回复没有送达页面，请重新载入"))
      .finally(() => { fetching -= 1; if (!fetching) release.port2.postMessage(null); });
  };
  const bridge = {
    invoke(cmd, args) {
      const body = args instanceof ArrayBuffer || ArrayBuffer.isView(args) ? args : (args === undefined ? {} : args);
      // A reply comes as its JSON text (window_shell.cpp, `WrittenReply`).
      return handler.postMessage({ cmd: String(cmd), args: body })
        .then((reply) => typeof reply === "string" ? reply : fetchReply(reply[0]))
        .then((text) => JSON.parse(text)).catch((e) => Promise.reject(e instanceof Error ? e.message : e));
    },
    listen(event, callback) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(callback);
      return () => { const set = listeners.get(event); if (set) set.delete(callback); };
    },
    __dispatch(event, payloadText) {
      if (fetching || held.length) held.push([event, payloadText]);
      else deliver(event, payloadText);
    },
  };
  Object.defineProperty(window, "__zarvo", { value: Object.freeze(bridge), writable: false, configurable: false });
})();
)JS";

}  // namespace zarvo
