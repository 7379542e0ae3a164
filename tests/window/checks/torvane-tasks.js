// The page check `--self-test=torvane-tasks`: the task center of the
// 定时任务 view and the Torvane view's 运行器 tab used as a person would,
// against the store's model.

// In 定时任务: 新建 a daily task, 预览 it (verdict and next run), 创建草稿,
// 确认 the draft, 立即运行 the task and wait for the run's outcome, then
// 取消 it with a reason; the run as 自动化 lists it. In Torvane's 运行器: the status read, 启动 (the
// background loops running), 立即运行 with its reply, 停止 (the loops gone).
// Prints what each step showed.
await waitFor(() => !!navLink("定时任务"));
if (!navLink("定时任务") || !navLink("Torvane")) return JSON.stringify({ bridge: !!bridge, views: false });
const out = { bridge: true, views: true, step: "new" };
const center = () => document.querySelector("main .task-center");
const drafts = () => [...document.querySelectorAll("main .task-draft")];
const items = () => [...document.querySelectorAll("main .task-item")];
const steps = async () => {
  navLink("定时任务").click();
  await waitFor(() => !!center() && !!button("新建", center()));
  await press("新建", center());
  await waitFor(() => !!field("新任务名称"));
  type("新任务名称", "窗口日报");
  type("新任务提示词", "写一段窗口日报");
  type("新任务时间", "07:30");
  await press("预览", center());
  out.previewed = await waitFor(() => !!document.querySelector("main .task-preview"));
  out.previewNotice = text("main .task-new .task-notice");
  if (!out.previewed) return;
  out.verdict = text("main .task-verdict");
  out.next = text("main .task-next");

  out.step = "draft";
  await press("创建草稿", center());
  out.drafted = await waitFor(() => drafts().length === 1);
  if (!out.drafted) return;
  out.draftTitle = drafts().length ? text(".task-title", drafts()[0]) : null;
  // The list can show the draft (from its change event) before the draft's
  // own answer puts up the notice.
  await waitFor(() => !!text("main .task-new .task-notice"));
  out.formNotice = text("main .task-new .task-notice");
  out.tasksBeforeConfirm = items().length;

  out.step = "confirm";
  await press("确认", drafts()[0]);
  out.confirmed = await waitFor(() => drafts().length === 0 && items().length === 1);
  out.draftNotice = text("main .task-drafts .task-notice");
  // The form no longer says a draft waits below, and no longer holds the
  // task it made (a second 预览 would draft it again).
  out.formNoticeAfterConfirm = text("main .task-new .task-notice");
  out.formNameAfterConfirm = field("新任务名称") ? field("新任务名称").value : null;
  if (!out.confirmed) return;
  out.taskTitle = items().length ? text(".task-title", items()[0]) : null;
  out.taskEnabled = items().length ? text(".task-enabled", items()[0]) : null;

  out.step = "run";
  // Every word the tasks' notice shows, however briefly (a quick run ends
  // its "已开始运行" soon).
  const said = [];
  const watch = new MutationObserver(() => {
    const shown = text("main .task-tasks .task-notice");
    if (shown && !said.includes(shown)) said.push(shown);
  });
  watch.observe(document.querySelector("main"), { subtree: true, childList: true, characterData: true });
  await press("立即运行", items()[0]);
  await waitFor(() => said.some((t) => t.startsWith("已开始运行")));
  out.runNotice = said.find((t) => t.startsWith("已开始运行")) || null;
  const latest = () => (items().length ? text(".task-latest", items()[0]) : null);
  for (let i = 0; i < 4 && latest() !== "最近一次：成功"; i++) await waitFor(() => latest() === "最近一次：成功");
  out.latest = latest();
  // The run is over: the word that it started stops.
  out.runNoticeAfterRun = text("main .task-tasks .task-notice");
  watch.disconnect();
  await photo("scheduler-task-after-run", center());
  out.formNoticeAfterRun = text("main .task-new .task-notice");

  out.step = "automation";
  navLink("自动化").click();
  const workRows = () => [...document.querySelectorAll("main .work-list li")].filter((li) => !!li.querySelector("strong"));
  await waitFor(() => workRows().length > 0);
  out.workItems = workRows().map((li) => ({
    title: text("strong", li), info: text("span.muted", li), summary: text("p", li) }));
  await photo("automation-run", "main .work-list");
  navLink("定时任务").click();
  await waitFor(() => items().length === 1);

  out.step = "cancel";
  await press("取消", items()[0]);
  await waitFor(() => !!field("取消原因"));
  type("取消原因", "窗口里不再需要");
  await press("确认取消", items()[0]);
  out.cancelled = await waitFor(() => items().length === 1 && text(".task-enabled", items()[0]) === "已暂停");
  await waitFor(() => (text("main .task-tasks .task-notice") || "").startsWith("已取消"));
  out.cancelNotice = text("main .task-tasks .task-notice");
  out.enabledAfterCancel = items().length ? text(".task-enabled", items()[0]) : null;

  out.step = "runner";
  navLink("Torvane").click();
  await waitFor(() => !!document.querySelector(".torvane-tabs"));
  await press("运行器", document.querySelector(".torvane-tabs"));
  const state = () => text("main .runner-state");
  const loops = () => text("main .runner-loops");
  await waitFor(() => !!state() && loops() !== "—");
  out.runnerBefore = state();
  out.loopsBefore = loops();
  await press("启动", document.querySelector("main .torvane-runner-control"));
  out.started = await waitFor(() => state() === "运行中" && loops() === "运行中");
  out.runnerStarted = state();
  out.loopsStarted = loops();
  await press("立即运行", document.querySelector("main .runner-run"));
  for (let i = 0; i < 4 && !text("main .runner-reply"); i++) await waitFor(() => !!text("main .runner-reply"));
  out.reply = text("main .runner-reply");
  out.runNowNotice = text("main .runner-run .runner-notice");
  await press("停止", document.querySelector("main .torvane-runner-control"));
  out.stopped = await waitFor(() => state() === "已停止" && loops() === "未运行");
  out.runnerStopped = state();
  out.loopsStopped = loops();
  out.step = "done";
};
await Promise.race([steps(), sleep(150000)]);
return JSON.stringify(out);
