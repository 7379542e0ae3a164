// The page check `--self-test=workspace-refused`: the window of a start that
// did not use the workspace chosen before (it held the home) says why at
// once, with the folder and the way to 设置; closed, it is not said again.
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: !!bridge, views: false });
const out = { bridge: true, views: true };
const notice = () => document.querySelector(".workspace-lost");
out.shown = await waitFor(() => !!notice(), 10000);
out.message = notice() ? text("strong", notice()) : null;
out.path = notice() ? text(".workspace-lost-path", notice()) : null;
out.toSettings = !!(notice() && button("前往设置", notice()));
await photo("workspace-refused-at-start", ".workspace-lost");
if (notice()) await press("关闭", notice());
out.closed = await waitFor(() => !notice(), 5000);
// Asked again, the start's word is not said twice.
const again = await settle(bridge.invoke("ipc_invoke", { channel: "settings:take-workspace-notice" }));
out.again = again.ok ? again.value : null;
return JSON.stringify(out);
