// The page check `--self-test=plugins`: the Plugins view used as a
// person would. The test names the plugin folder in the workspace file
// "plugin-test.json" ({"plugin"}).

// Opens "插件"; types the folder's path and installs it (listed switched
// off); ticks its switch, reads the confirmation (the server command it
// lists) and confirms; switches it off again; opens its details and removes
// it after the confirmation. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
// Installing and switching take their time: each button is waited for up to 10 s.
pressLimitMs = 10000;
const notice = () => (document.querySelector(".plugins-notice") || {}).textContent || null;
const id = "writer@local";
const row = () => document.querySelector(`.plugin-row[data-plugin="${id}"]`);
const rowSwitch = () => row() ? row().querySelector('input[type="checkbox"]') : null;
const switchLabel = () => row() ? row().querySelector(".plugin-switch").textContent : null;
await waitFor(() => !!navLink("插件"), 5000);
const views = !!navLink("插件");
if (!views) return JSON.stringify({ bridge: true, views });
const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://plugin-test.json" } }));
const paths = file.ok && file.value && typeof file.value.previewText === "string" ? JSON.parse(file.value.previewText) : {};
navLink("插件").click();
await waitFor(() => !!document.querySelector(".plugins-view"), 5000);
const out = { bridge: true, views, pathsRead: typeof paths.plugin === "string" };
type("插件路径", paths.plugin || "");
await press("安装", document.querySelector(".plugin-install"));
await waitFor(() => !!row(), 20000);
out.installNotice = notice();
out.installedOff = rowSwitch() ? !rowSwitch().checked : null;
out.installedLabel = switchLabel();
// Ticking the switch asks first: nothing is enabled before the confirmation.
if (rowSwitch()) rowSwitch().click();
await waitFor(() => !!document.querySelector(".plugin-confirm"), 10000);
const confirmBox = document.querySelector(".plugin-confirm");
out.confirmShown = !!confirmBox;
out.confirmCommands = confirmBox ? [...confirmBox.querySelectorAll(".plugin-command code")].map((c) => c.textContent) : [];
const listed = await settle(bridge.invoke("ipc_invoke", { channel: "plugins:list", payload: {} }));
out.enabledBeforeConfirm = listed.ok ? listed.value.plugins[0].enabled : null;
if (confirmBox) await press("确认启用", confirmBox);
// The switch takes a click again once the enabling call has answered (the
// list may show the plugin on before that, as soon as the change is made).
await waitFor(() => switchLabel() === "已启用" && rowSwitch().checked && !rowSwitch().disabled, 15000);
out.enabledLabel = switchLabel();
out.enabledNotice = notice();
// Switched off again.
if (rowSwitch()) rowSwitch().click();
await waitFor(() => switchLabel() === "已关闭" && !rowSwitch().checked, 15000);
out.disabledLabel = switchLabel();
// Details, then removed after the confirmation.
if (row()) row().querySelector(".plugin-open").click();
await waitFor(() => !!document.querySelector(".plugin-details"), 5000);
const details = document.querySelector(".plugin-details");
out.detailsText = details ? details.textContent : null;
if (details) await press("删除", details);
const confirmRemove = () => document.querySelector(".plugin-remove-confirm");
await waitFor(() => !!confirmRemove(), 5000);
if (confirmRemove()) await press("确认删除", confirmRemove());
out.removed = await waitFor(() => !row(), 10000);
out.finalNotice = notice();
return JSON.stringify(out);
