// The page check `--self-test=workspace-lost`: the workspace folder moved
// away while the window is open, as a file manager would.

// Chooses the folder the test names (`chosen`) as the workspace, then makes
// a manuscript there, which the test waits for before it renames the
// folder. The notice must come by itself, saying what happened and where
// the folder was; a change then is refused with the same words and brings
// no second notice, and 关闭 takes it away. While it shows, it stands on a
// row of its own: 媒体库's and 稿件's buttons are reached by a click at their
// middle. Prints what each step showed.
pollMs = 25;
const ask = (channel, payload) => settle(bridge.invoke("ipc_invoke", { channel, payload }));
const notice = () => document.querySelector(".workspace-lost");
const notices = () => document.querySelectorAll(".workspace-lost").length;
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("对话"), 5000);
const out = { bridge: true, views: !!navLink("对话"), step: "choose" };
const steps = async () => {
  const chose = await ask("db:save-settings", { workspace_dir: chosen });
  out.chosen = chose.ok;
  out.step = "signal";
  const made = await ask("manuscripts:create-file", { parentPath: "", name: "ready.md", content: "ready" });
  out.signalled = made.ok;
  out.step = "notice";
  out.noticeShown = await waitFor(() => !!notice(), 15000);
  if (!out.noticeShown) return;
  out.noticeText = text(".workspace-lost strong");
  out.noticePath = text(".workspace-lost .workspace-lost-path");
  out.noticeRole = notice().getAttribute("role");
  // The notice takes a row of its own above the view: it lies over none of
  // 媒体库's and 稿件's buttons, each of which a click at its middle reaches.
  const reached = (label) => {
    const b = button(label, document.querySelector("main"));
    if (!b) return null;
    const r = b.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !!hit && b.contains(hit);
  };
  out.noticeAboveView = notice().getBoundingClientRect().bottom <= document.querySelector("main").getBoundingClientRect().top + 0.5;
  out.buttonsReached = {};
  for (const [view, labels] of [["媒体库", ["导入文件", "打开文件夹", "刷新"]], ["稿件", ["新建文件"]]]) {
    navLink(view).click();
    await waitFor(() => labels.every((label) => !!button(label, document.querySelector("main"))), 5000);
    for (const label of labels) out.buttonsReached[label] = reached(label);
  }
  // No photograph: its road waits for a file in the workspace, which went.
  out.step = "change";
  const added = await ask("memory:add", { content: "移走之后" });
  out.changeRefused = !added.ok || (added.value && added.value.success === false);
  out.changeReason = added.ok ? JSON.stringify(added.value) : added.error;
  out.step = "close";
  document.querySelector(".workspace-lost").querySelector("button:last-child").click();
  out.closed = await waitFor(() => !notice(), 5000);
  // A second refused change tells nothing more (a check that nothing comes).
  await ask("skills:create", { name: "after-the-move" });
  await sleep(1000);
  out.noticesAfterClose = notices();
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
