// The page check `--self-test=late-reply`: two slow calls whose
// page is reloaded before they are answered, one answered soon after its
// call and one long after it, and a call of the new page meanwhile. The
// window must answer them without touching what the old page left, and go on.
if (!bridge) return JSON.stringify({ bridge: false });
// Once the page is gone this call ends with an error; the test reads the
// store and the window's exit.
for (const seconds of ["1", "3"])
  bridge.invoke("ipc_invoke", { channel: "cli-runtime:execute", payload: { argv: ["sleep", seconds] } }).catch(() => {});
await sleep(300);
location.reload();
await sleep(10000);
return JSON.stringify({ bridge: true, reloaded: false });
