// The page check `--self-test=skills`: the Skills view used as a
// person would. The test names its folders in the workspace file
// "skill-test.json" ({"pack", "linked"}).

// Opens "技能"; switches on the skill "planted" found in the workspace
// (listed new and off); installs the folder "pack" (two skills, listed switched off),
// switches one on, tries the folder "linked" (refused: it holds a link),
// loads the marketplace the settings name and installs its entry (marked
// installed afterwards), opens a skill's text, and removes a skill after the
// confirmation. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
// Installing and switching take their time: each button is waited for up to 10 s.
pressLimitMs = 10000;
const notice = () => (document.querySelector(".skills-notice") || {}).textContent || null;
const row = (name) => document.querySelector(`.skill-row[data-skill="${name}"]`);
const rowSwitch = (name) => row(name) ? row(name).querySelector('input[type="checkbox"]') : null;
await waitFor(() => !!navLink("技能"), 5000);
const views = !!navLink("技能");
if (!views) return JSON.stringify({ bridge: true, views });
const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://skill-test.json" } }));
const paths = file.ok && file.value && typeof file.value.previewText === "string" ? JSON.parse(file.value.previewText) : {};
navLink("技能").click();
await waitFor(() => !!document.querySelector(".skills-view"), 5000);
const out = { bridge: true, views, pathsRead: typeof paths.pack === "string" };
// A skill found in the workspace that nobody installed: marked new and off
// until switched on here.
await waitFor(() => !!row("planted"), 15000);
const newMark = () => row("planted") ? !!row("planted").querySelector(".skill-new") : null;
out.plantedNew = newMark();
out.plantedOff = rowSwitch("planted") ? !rowSwitch("planted").checked : null;
if (rowSwitch("planted")) rowSwitch("planted").click();
await waitFor(() => rowSwitch("planted") && rowSwitch("planted").checked && newMark() === false, 15000);
out.plantedOn = rowSwitch("planted") ? rowSwitch("planted").checked : null;
out.plantedNewAfter = newMark();
// A folder with two skills: both listed, both off.
type("技能来源", paths.pack || "");
await press("安装");
await waitFor(() => !!row("alpha") && !!row("beta"), 20000);
out.installNotice = notice();
out.installedOff = [rowSwitch("alpha"), rowSwitch("beta")].map((box) => box ? !box.checked : null);
// Switched on.
// The click ticks the box at once; what counts is the state the back end sends back.
const switchLabel = () => row("alpha") ? row("alpha").querySelector(".skill-switch").textContent : null;
if (rowSwitch("alpha")) rowSwitch("alpha").click();
await waitFor(() => switchLabel() === "已启用" && rowSwitch("alpha").checked, 15000);
out.switchedOn = rowSwitch("alpha") ? rowSwitch("alpha").checked : null;
out.switchLabel = switchLabel();
// A folder holding a link is refused.
type("技能来源", paths.linked || "");
await press("安装");
await waitFor(() => document.querySelector(".skills-notice.error") && /symlink/.test(notice()), 20000);
out.refusal = notice();
// The marketplace of the settings, its entry installed.
await press("加载市场");
await waitFor(() => !!document.querySelector('[data-market="gamma"]'), 20000);
const entry = () => document.querySelector('[data-market="gamma"]');
out.marketShown = !!entry();
if (entry()) await press("安装", entry());
await waitFor(() => !!row("gamma"), 30000);
await waitFor(() => entry() && /已安装/.test(entry().textContent), 20000);
out.marketInstalled = entry() ? /已安装/.test(entry().textContent) : false;
out.marketSkillOff = rowSwitch("gamma") ? !rowSwitch("gamma").checked : null;
// Details: the skill's own text.
if (row("beta")) row("beta").querySelector(".skill-open").click();
await waitFor(() => !!document.querySelector('.skill-details textarea'), 5000);
const detailsBox = document.querySelector('.skill-details textarea');
out.detailsText = detailsBox ? detailsBox.value : null;
// Removed after the confirmation.
if (row("beta")) await press("删除", row("beta"));
if (row("beta")) await press("确认删除", row("beta"));
out.removed = await waitFor(() => !row("beta"), 10000);
out.finalNotice = notice();
return JSON.stringify(out);
