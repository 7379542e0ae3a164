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
      return handler.postMessage({ cmd: String(cmd), args: body }).catch((e) =>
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

// Checks the bridge from inside the page: one ipc_invoke round trip, one
// unknown command, a clipboard round trip through the channels, a message
// nested too deeply to be parsed, the session records panel of the AI
// workspace, and one event sent by the back end.
inline constexpr const char* kSelfTestScript = R"JS(
const bridge = window.__zarvo;
if (!bridge) return JSON.stringify({ bridge: false });
const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
const invoke = await settle(bridge.invoke("ipc_invoke", { channel: "app:get-version" }));
const missingChannel = await settle(bridge.invoke("ipc_invoke", {}));
const unknown = await settle(bridge.invoke("Spaces_list", {}));
const clipText = "zarvo clipboard " + Date.now() + " 剪贴板";
const clipboardWrite = await settle(bridge.invoke("ipc_invoke", { channel: "clipboard:write-html", payload: { text: clipText } }));
const clipboardRead = await settle(bridge.invoke("ipc_invoke", { channel: "clipboard:read-text" }));
// Far past the limit, yet shallow enough for WebKit's own message passing.
let deep = [];
for (let i = 0; i < 10000; ++i) deep = [deep];
const tooDeep = await settle(bridge.invoke("ipc_invoke", { channel: "app:get-version", payload: deep }));
const afterDeep = await settle(bridge.invoke("ipc_invoke", { channel: "app:get-version" }));
// The AI workspace's session records panel, used as a person would: open the
// view, type a session id, press the button, read the three lists.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const panel = { views: !!document.querySelector("nav") };
const workspaceLink = [...document.querySelectorAll("nav button")].find((b) => b.textContent === "AI 工作区");
if (workspaceLink) {
  workspaceLink.click();
  const form = document.querySelector("main form");
  const idInput = form && form.querySelector("input[type=text]");
  if (idInput) {
    idInput.value = "s-window";
    form.querySelector("button").click();
    const lists = () => [...document.querySelectorAll("main pre")];
    for (let i = 0; i < 100 && lists().some((pre) => pre.textContent === "…"); ++i) await sleep(50);
    panel.lists = lists().map((pre) => pre.textContent);
  }
}
const event = await new Promise((resolve) => {
  const off = bridge.listen("shell:self-test", (payload) => { off(); resolve(payload); });
  setTimeout(() => { off(); resolve(null); }, 10000);
});
return JSON.stringify({
  bridge: true, title: document.title, lang: document.documentElement.lang,
  root: !!document.getElementById("root"), invoke, missingChannel, unknown, event,
  clipboard: { text: clipText, write: clipboardWrite, read: clipboardRead }, tooDeep, afterDeep, panel,
});
)JS";

}  // namespace zarvo
