// The page check `--self-test=chat-sessions-fetched`: the session list of a
// home of 10,000 saved sessions, megabytes of text, comes to the page as a
// key whose text the page fetches from the application once; the bridge
// gives the page that same text, read as the same value; a second fetch of
// the key, or one of a key never sent, finds nothing; a small reply still
// comes as its text.
if (!bridge) return JSON.stringify({ bridge: false });
const handler = window.webkit.messageHandlers.zarvo;
const call = { cmd: "ipc_invoke", args: { channel: "chat:get-sessions" } };
const raw = await handler.postMessage(call);
const out = { bridge: true, rawKind: Array.isArray(raw) ? "array" : typeof raw, rawLength: Array.isArray(raw) ? raw.length : null };
const fetchKey = async (key) => {
  const response = await fetch("zarvo://app/__reply/" + encodeURIComponent(key), { cache: "no-store" });
  return { status: response.status, text: response.ok ? await response.text() : null };
};
if (Array.isArray(raw) && typeof raw[0] === "string") {
  const first = await fetchKey(raw[0]);
  const again = await fetchKey(raw[0]);
  const unknown = await fetchKey("00000000-0000-4000-8000-000000000000");
  out.firstStatus = first.status;
  out.firstAscii = first.text !== null && /^[\x20-\x7e]*$/.test(first.text);
  out.firstBytes = first.text === null ? 0 : first.text.length;
  out.againStatus = again.status;
  out.unknownStatus = unknown.status;
  const viaBridge = await settle(bridge.invoke(call.cmd, call.args));
  out.bridgeOk = viaBridge.ok;
  out.sameValue = viaBridge.ok && first.text !== null && JSON.stringify(viaBridge.value) === JSON.stringify(JSON.parse(first.text));
  const value = viaBridge.ok ? viaBridge.value : null;
  const sessions = Array.isArray(value) ? value : (value && (value.sessions || value.data || value.items)) || null;
  out.shape = value === null ? null : Array.isArray(value) ? "array" : Object.keys(value).sort();
  out.count = Array.isArray(sessions) ? sessions.length : null;
  out.titled = Array.isArray(sessions) ? sessions.filter((s) => s && s.title === "会话 123").length : null;
}
out.small = typeof (await handler.postMessage({ cmd: "ipc_invoke", args: { channel: "app:get-version" } }));
return JSON.stringify(out);
