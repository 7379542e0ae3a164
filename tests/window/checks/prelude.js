// The helpers every page check uses, which the window harness
// (tests/support/window_harness.h) puts in front of the check's own script.

// A check's script is the body of one async function that follows this
// text, so it must not declare these names again at its top level.
// `pollMs` (how often `waitFor` looks again) and `pressLimitMs` (how long
// `press` waits for its button to be there and enabled) are the check's to
// set before it starts. `type` fills a field as typing does; `enter` also
// sends "change", as when the field is left.
const bridge = window.__zarvo;
let pollMs = 50;
let pressLimitMs = 5000;
const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A channel's value, or null when it failed.
const channelValue = async (channel, payload) => {
  const answer = await settle(bridge.invoke("ipc_invoke", { channel, payload }));
  return answer.ok ? answer.value : null;
};
// What a check tells the test through the log ("scope=<scope> event=<event>").
const logAs = (scope) => (event) => settle(bridge.invoke("ipc_send", {
  channel: "debug:ui-log", payload: { scope, event, payload: "" } }));
const waitFor = async (test, limitMs = 15000) => {
  for (let waited = 0; !test() && waited < limitMs; waited += pollMs) await sleep(pollMs);
  return !!test();
};
const navLink = (title) => [...document.querySelectorAll("nav button")].find((b) => b.textContent === title);
const button = (label, root) =>
  [...(root ? root.querySelectorAll("button") : document.querySelectorAll("main button"))].find((b) => b.textContent === label);
const text = (selector, scope = document) => ((scope && scope.querySelector(selector)) || {}).textContent || null;
const field = (label) => document.querySelector(`main [aria-label="${label}"]`);
const fill = (label, value, events) => {
  const box = field(label);
  if (!box) return false;
  box.value = value;
  for (const name of events) box.dispatchEvent(new Event(name, { bubbles: true }));
  return true;
};
const type = (label, value) => fill(label, value, ["input"]);
const enter = (label, value) => fill(label, value, ["input", "change"]);
const choose = (label, optionText) => {
  const select = field(label);
  const option = select && [...select.options].find((o) => o.textContent === optionText);
  if (!option) return false;
  select.value = option.value;
  select.dispatchEvent(new Event("change", { bubbles: true }));
  return true;
};
const press = async (label, root) => {
  await waitFor(() => button(label, root) && !button(label, root).disabled, pressLimitMs);
  const b = button(label, root);
  if (b) b.click();
  return !!b;
};
// `photo(name, shown)` photographs the window as it is (`shown`, an element
// or a selector, scrolled into sight first), in the dark and then the light theme, when the run is photographed (`photosWanted`, which the
// harness sets when ZARVO_WINDOW_PHOTOS names a folder); otherwise it does
// nothing. Each picture is asked for through "debug:ui-log" as
// "scope=screens event=<name>-<theme>", and the page goes on once the
// harness has left "screens/<name>-<theme>.done.txt" in the workspace.
let photosWanted = false;
const photo = async (name, shown) => {
  if (!photosWanted) return;
  const part = typeof shown === "string" ? document.querySelector(shown) : shown;
  if (part) part.scrollIntoView({ block: "center" });
  const root = document.documentElement;
  const before = root.dataset.theme;
  const taken = async (shot) => {
    const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: `workspace://screens/${shot}.done.txt` } }));
    return file.ok && !!file.value && typeof file.value.previewText === "string";
  };
  for (const theme of ["dark", "light"]) {
    root.dataset.theme = theme;
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const shot = `${name}-${theme}`;
    await settle(bridge.invoke("ipc_send", { channel: "debug:ui-log", payload: { scope: "screens", event: shot, payload: "" } }));
    for (let i = 0; i < 300 && !(await taken(shot)); ++i) await sleep(100);
  }
  if (before === undefined) delete root.dataset.theme;
  else root.dataset.theme = before;
};
