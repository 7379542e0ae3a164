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
// workspace, the chat view (a message sent and its streamed reply, approvals
// answered by clicks, a slow reply stopped, a refused turn's error), the
// page's script policy, and one event sent by the back end.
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
// The chat view, used as a person would: type a message and send it, read
// the turn's tool call, its streamed reply and the session's new title,
// approve one request and reject another with a click, stop a slow reply in
// a new session, and read the error of a turn the provider refuses in a
// third.
const chat = {};
const chatLink = [...document.querySelectorAll("nav button")].find((b) => b.textContent === "对话");
const waitFor = async (test, limitMs = 15000) => {
  for (let waited = 0; !test() && waited < limitMs; waited += 50) await sleep(50);
  return !!test();
};
if (chatLink) {
  chatLink.click();
  const button = (label) => [...document.querySelectorAll("main button")].find((b) => b.textContent === label);
  const replies = () => [...document.querySelectorAll(".chat-message.assistant")].map((m) => m.textContent);
  // Sends with the button, or with the Enter key when `byKey` is set.
  const send = async (text, byKey = false) => {
    const box = document.querySelector(".chat-composer textarea");
    box.value = text;
    box.dispatchEvent(new Event("input", { bubbles: true }));
    if (!(await waitFor(() => button("发送") && !button("发送").disabled, 2000))) return;
    if (byKey) box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    else button("发送").click();
  };
  const openSession = () => { const b = document.querySelector(".chat-sessions li button.active"); return b ? b.title : null; };
  chat.note = (document.querySelector(".chat-note") || {}).textContent || null;
  await send("你好，窗口");
  await waitFor(() => !document.querySelector(".chat-message.streaming") && replies().some((r) => r.endsWith("这是回答。")));
  chat.sessionId = openSession();
  chat.user = [...document.querySelectorAll(".chat-message.user")].map((m) => m.textContent);
  chat.reply = replies();
  chat.tools = [...document.querySelectorAll(".chat-tool")].map((t) => ({
    head: t.querySelector(".chat-tool-head").textContent,
    output: (t.querySelector(".chat-tool-output") || {}).textContent || "" }));
  chat.firstErrors = [...document.querySelectorAll(".chat-error")].map((e) => e.textContent);
  chat.markup = document.querySelectorAll(".chat-transcript img, .chat-transcript script").length;
  chat.breach = window.__chatBreach === true;
  await waitFor(() => document.querySelector(".chat-main h2").textContent !== "新对话");
  chat.title = document.querySelector(".chat-main h2").textContent;
  // No chat turn raises an approval yet, so the requests reach the page the
  // way the window delivers the runtime's events; each click's answer then
  // goes to the back end, which stores it and reports the confirmation back.
  const requestApproval = (callId, title) => bridge.__dispatch("runtime:event", JSON.stringify({
    eventType: "runtime:checkpoint", sessionId: chat.sessionId, taskId: null, runtimeId: null, parentRuntimeId: null,
    payload: { checkpointType: "chat.tool_confirm_request", summary: "runtime approval requested",
               payload: { callId, name: "shell", details: { type: "command", title, description: "ls -la" } } },
    timestamp: Date.now() }));
  const answers = () => [...document.querySelectorAll(".chat-approval-answer")].map((a) => a.textContent);
  chat.approvals = [];
  for (const [callId, label] of [["call-window-approve", "批准"], ["call-window-reject", "拒绝"]]) {
    requestApproval(callId, "运行命令 " + callId);
    const shown = await waitFor(() => !!button(label), 2000);
    const before = answers().length;
    if (shown) button(label).click();
    await waitFor(() => answers().length > before);
    chat.approvals.push({ shown, answer: answers()[before] || null });
  }
  button("新对话").click();
  await waitFor(() => document.querySelector(".chat-main h2").textContent === "对话", 2000);
  await send("写一篇长文");
  await waitFor(() => replies().some((r) => r.includes("开始")));
  chat.stopSessionId = openSession();
  chat.streamingBeforeStop = !!document.querySelector(".chat-message.streaming") && !!button("停止");
  if (button("停止")) button("停止").click();
  await waitFor(() => !!document.querySelector(".chat-notice"));
  chat.stopped = (document.querySelector(".chat-notice") || {}).textContent || null;
  chat.stopButtonGone = !button("停止");
  chat.stoppedReply = replies();
  chat.errors = [...document.querySelectorAll(".chat-error")].map((e) => e.textContent);
  // A turn the provider refuses shows the error event's message.
  const errorEvents = [];
  const offErrors = bridge.listen("chat:error", (payload) => errorEvents.push(payload && payload.message));
  button("新对话").click();
  await waitFor(() => document.querySelector(".chat-main h2").textContent === "对话", 2000);
  await send("这一问会失败", true);
  await waitFor(() => !!document.querySelector(".chat-error"));
  offErrors();
  chat.failure = { shown: [...document.querySelectorAll(".chat-error")].map((e) => e.textContent), events: errorEvents,
                   stopButtonGone: !button("停止") };
  chat.sessions = [...document.querySelectorAll(".chat-sessions li button")].map((b) => b.title);
}
// Scripts run only from the page's own files: one written into the page does not run.
const inline = document.createElement("script");
inline.textContent = "window.__inlineScriptRan = true;";
document.body.append(inline);
const policy = { inlineScriptRan: window.__inlineScriptRan === true };
return JSON.stringify({
  bridge: true, title: document.title, lang: document.documentElement.lang,
  root: !!document.getElementById("root"), invoke, missingChannel, unknown, event,
  clipboard: { text: clipText, write: clipboardWrite, read: clipboardRead }, tooDeep, afterDeep, panel, chat, policy,
});
)JS";

}  // namespace zarvo
