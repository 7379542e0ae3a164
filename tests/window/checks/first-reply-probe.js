// The page check `--self-test=first-reply-probe`, run with the window
// figures' first-reply probe preloaded: the page's answers, a value and an
// error, reach it as they do without the probe.
if (!bridge) return JSON.stringify({ bridge: false });
const version = await settle(bridge.invoke("ipc_invoke", { channel: "app:get-version" }));
const unknown = await settle(bridge.invoke("ipc_invoke", { channel: "no-such:channel" }));
return JSON.stringify({
  bridge: true,
  versionOk: version.ok,
  versionKind: version.ok ? typeof version.value : version.error,
  unknownOk: unknown.ok,
  unknownError: unknown.ok ? null : unknown.error,
});
