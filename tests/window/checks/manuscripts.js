// The page check `--self-test=manuscripts`: the Manuscripts view
// used as a person would. The test plants "conflict.md", "proposal.md" with
// a pending proposal, and the video package "clip" with two clips.

// Opens "稿件"; creates untitled-3.md, types a first heading and saves with
// Ctrl+S (the file takes the heading's name); creates a post package; opens
// conflict.md, has it changed on disk, saves and reloads from the conflict
// dialog; accepts the proposal of proposal.md from its banner; opens the
// video package's timeline tab. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 10000;
const row = (path) => document.querySelector(`.manuscript-row[data-path="${path}"]`);
const openRow = (path) => { const r = row(path); const b = r && r.querySelector(".manuscript-open"); if (b) b.click(); return !!b; };
const openPath = () => text(".manuscript-path");
const editor = () => field("稿件内容");
const saveKeys = () => editor() && editor().dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true }));
await waitFor(() => !!navLink("稿件"), 5000);
const views = !!navLink("稿件");
if (!views) return JSON.stringify({ bridge: true, views });
navLink("稿件").click();
await waitFor(() => !!document.querySelector(".manuscripts-view"), 5000);
const out = { bridge: true, views };
type("名称", "untitled-3");
await press("新建文件");
out.created = await waitFor(() => !!row("untitled-3.md"), 10000);
openRow("untitled-3.md");
await waitFor(() => openPath() === "untitled-3.md" && !!editor(), 10000);
type("稿件内容", "# Travel notes\nfirst day");
out.dirtyShown = await waitFor(() => !!document.querySelector(".manuscript-dirty"), 5000);
saveKeys();
await waitFor(() => openPath() === "Travel notes.md", 10000);
out.savedPath = openPath();
out.renamedInTree = await waitFor(() => !!row("Travel notes.md"), 10000);
out.cleanAfterSave = !document.querySelector(".manuscript-dirty");

type("名称", "My post");
choose("稿件包类型", "图文");
await press("新建稿件包");
await waitFor(() => !!row("My post"), 10000);
out.packageMeta = row("My post") ? text(".manuscript-meta", row("My post")) : null;

openRow("conflict.md");
await waitFor(() => openPath() === "conflict.md" && editor() && editor().value === "disk v1", 10000);
await settle(bridge.invoke("ipc_invoke", { channel: "manuscripts:save", payload: { path: "conflict.md", content: "disk v2" } }));
type("稿件内容", "mine");
saveKeys();
out.conflictShown = await waitFor(() => !!document.querySelector(".manuscript-conflict"), 10000);
// Nothing was saved: no "已保存" of an earlier save stands under the dialog.
out.conflictNotice = text(".manuscripts-editor .manuscripts-notice");
// The draft kept as a copy; then, asked again, the file reloaded from disk.
await press("另存我的副本");
await waitFor(() => !!row("conflict-副本"), 10000);
out.copyNotice = text(".manuscripts-editor .manuscripts-notice");
out.copyMeta = row("conflict-副本") ? text(".manuscript-meta", row("conflict-副本")) : null;
saveKeys();
await waitFor(() => !!document.querySelector(".manuscript-conflict"), 10000);
await press("从磁盘重新载入");
await waitFor(() => editor() && editor().value === "disk v2", 10000);
out.reloaded = editor() ? editor().value : null;

openRow("proposal.md");
out.bannerShown = await waitFor(() => !!document.querySelector(".manuscript-proposal"), 10000);
out.diffAdded = [...document.querySelectorAll(".manuscript-diff .diff-added")].map((d) => d.textContent);
await press("采纳", document.querySelector(".manuscript-proposal"));
await waitFor(() => editor() && editor().value === "new text", 10000);
out.accepted = editor() ? editor().value : null;
out.bannerGone = !document.querySelector(".manuscript-proposal");

openRow("clip");
await waitFor(() => openPath() === "clip" && !!button("时间线"), 10000);
await press("时间线");
await waitFor(() => document.querySelectorAll(".manuscript-clip").length > 0, 10000);
out.clipRows = [...document.querySelectorAll(".manuscript-clip")].map((r) => r.textContent);
return JSON.stringify(out);
