// The page check `--self-test=subagents`: the chat view's 子代理
// panel and the composer's 真实子代理 switch used as a person would, with the
// store's model answering.

// Sends a routed query with real subagents (路由执行 and 真实子代理 on): the
// panel under the reply fills with the three children of the route's team,
// their stages and summaries, and the collaboration session's title (the
// planner's approval request approved under its row); a
// child's session opens read only (no composer) from its row's link, and
// the session list shows the children under their parent only. A second
// routed query stalls in its first child: the panel's 停止 ends the spawn.
// The 任务与运行 view lists the children's tasks under their parent. Prints
// what each step showed.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start" };
const composer = () => document.querySelector(".chat-composer");
const send = async (message) => {
  const box = document.querySelector(".chat-composer textarea");
  box.value = message;
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送", composer());
};
// A composer that mounts again starts with both switches off.
const switchOn = async (label) => {
  for (let tries = 0; tries < 5 && !(field(label) || {}).checked; ++tries) {
    if (field(label) && !field(label).disabled) field(label).click();
    await waitFor(() => !!field(label) && field(label).checked);
  }
  return !!field(label) && field(label).checked;
};
const panels = () => [...document.querySelectorAll(".chat-transcript .chat-subagents")];
const rowsOf = (panel) => (panel ? [...panel.querySelectorAll(".subagent-row")] : []);
const lastPanel = () => panels()[panels().length - 1];
const steps = async () => {
  out.step = "first";
  navLink("对话").click();
  await waitFor(() => !!document.querySelector(".chat-composer textarea"));
  await press("新对话");
  out.realDisabledFirst = !!field("真实子代理") && field("真实子代理").disabled;
  out.routedOn = await switchOn("路由执行");
  out.realOn = await switchOn("真实子代理");
  await send("查一下笔记里的资料");
  // The planner's own approval request waits under its row.
  const asking = () => rowsOf(lastPanel()).find((row) => !!button("批准", row));
  out.childAsked = await waitFor(() => !!asking());
  if (out.childAsked) {
    const row = asking();
    out.childAskRole = row.dataset.role;
    out.childAskTitle = text(".workflow-docket-title", row);
    await press("批准", row);
    await waitFor(() => !!row.querySelector(".workflow-approval-outcome"));
    out.childAnswered = text(".workflow-approval-outcome", row);
  }
  out.panelShown = await waitFor(() => rowsOf(lastPanel()).length === 3 &&
    rowsOf(lastPanel()).every((row) => row.dataset.status !== "running"));
  const rows = rowsOf(lastPanel());
  out.roles = rows.map((row) => row.dataset.role);
  out.stages = rows.map((row) => text(".subagent-stage", row));
  out.statuses = rows.map((row) => row.dataset.status);
  out.summaries = rows.map((row) => text(".subagent-summary", row));
  out.times = rows.map((row) => (text(".subagent-time", row) || "").includes("–"));
  out.collab = text(".subagent-collab", lastPanel());
  out.stopAfterDone = !!button("停止", lastPanel());
  await waitFor(() => [...document.querySelectorAll(".chat-message.assistant")].some((m) => m.textContent.includes("综合答复")));
  await waitFor(() => !!document.querySelector(".chat-transcript .chat-route"));
  out.order = [...document.querySelectorAll(".chat-transcript .chat-route, .chat-transcript .chat-subagents, .chat-transcript .chat-message")]
    .map((e) => e.classList.contains("chat-route") ? "route" : e.classList.contains("chat-subagents") ? "subagents"
      : e.classList.contains("user") ? "user" : "reply");

  out.step = "decisions";
  const pending = () => document.querySelector(".chat-main .chat-pending-decisions");
  out.decisionsShown = await waitFor(() => (text(".chat-pending-text", pending()) || "").startsWith("3 项决定等待你处理"));
  out.decisionsText = text(".chat-pending-text", pending());
  out.teamCount = (navLink("团队") || { dataset: {} }).dataset.count || null;
  out.teamLabel = (navLink("团队") || { getAttribute: () => null }).getAttribute("aria-label");
  if (pending()) button("去 团队 → 审批 处理", pending()).click();
  out.reviewOpened = await waitFor(() => location.hash === "#team" &&
    document.querySelectorAll("main .team-docket").length >= 3);
  out.reviewTab = text("main .team-tabs button.active");
  out.reviewTitles = [...document.querySelectorAll("main .team-docket-title")].map((t) => t.textContent).sort();
  navLink("对话").click();
  await waitFor(() => panels().length === 1 && !!pending());

  out.step = "list";
  const topRows = () => [...document.querySelectorAll(".chat-session-list > li")];
  const childToggle = () => document.querySelector(".chat-session-list .chat-children-toggle");
  await waitFor(() => (childToggle() || {}).textContent === "▸ 子代理 · 3");
  out.childrenFolded = (childToggle() || {}).textContent || null;
  out.childrenHidden = document.querySelectorAll(".chat-session-children li").length === 0;
  if (childToggle()) childToggle().click();
  out.childrenListed = await waitFor(() => document.querySelectorAll(".chat-session-children li").length === 3);
  out.topRows = topRows().length;
  out.topTitles = topRows().map((li) => text(".chat-session-open", li));
  out.childNames = [...document.querySelectorAll(".chat-session-children li")].map((li) => li.textContent.trim()).sort();
  const ownerToggle = (title) => [...document.querySelectorAll(".chat-owner-toggle")]
    .find((b) => b.textContent.includes(` ${title} · `));
  const ownerRows = (owner) => [...document.querySelectorAll(`.chat-owner-group[data-owner="${owner}"] .chat-session-open`)]
    .map((b) => b.textContent.trim());
  out.ownerGroups = [...document.querySelectorAll(".chat-owner-toggle")].map((b) => b.textContent);
  out.ownerRowsHidden = document.querySelectorAll(".chat-owner-rows").length === 0;
  for (const title of ["Torvane", "定时任务"]) if (ownerToggle(title)) ownerToggle(title).click();
  await waitFor(() => ownerRows("torvane").length === 4 && ownerRows("scheduler").length === 1);
  out.torvaneRows = ownerRows("torvane").sort();
  out.schedulerRows = ownerRows("scheduler");

  out.step = "child";
  const planner = rowsOf(lastPanel()).find((row) => row.dataset.role === "planner");
  planner.querySelector(".subagent-open").click();
  out.childOpened = await waitFor(() => (text(".chat-main h2") || "").startsWith("planner · "));
  out.childReadOnly = await waitFor(() => !!document.querySelector(".chat-readonly"));
  out.childComposer = !!document.querySelector(".chat-composer");
  out.childShows = await waitFor(() =>
    [...document.querySelectorAll(".chat-transcript .chat-message.assistant")].some((m) => m.textContent.includes("先列提纲")));
  out.topRowsWithChildOpen = topRows().length;

  out.step = "stop";
  const parentOpen = topRows()[0].querySelector(".chat-session-open");
  parentOpen.click();
  await waitFor(() => parentOpen.classList.contains("active") && !!composer());
  out.routedAgain = await switchOn("路由执行");
  out.realAgain = await switchOn("真实子代理");
  await send("再查一次");
  await waitFor(() => panels().length === 2 && rowsOf(lastPanel()).some((row) => row.dataset.status === "running"));
  out.runningBeforeStop = rowsOf(lastPanel()).map((row) => row.dataset.status);
  await press("停止", lastPanel());
  out.stopped = await waitFor(() => rowsOf(lastPanel()).length > 0 &&
    rowsOf(lastPanel()).every((row) => row.dataset.status !== "running"));
  out.afterStop = rowsOf(lastPanel()).map((row) => row.dataset.status);
  out.stopErrors = rowsOf(lastPanel()).map((row) => text(".subagent-error", row));
  out.stopButtonGone = !button("停止", lastPanel());

  out.step = "tasks";
  navLink("任务与运行").click();
  await waitFor(() => !!document.querySelector("main .runs-tabs"));
  await press("任务", document.querySelector("main .runs-tabs"));
  const children = () => [...document.querySelectorAll("main .tasks-item.tasks-child-task")];
  out.childTasks = await waitFor(() => children().length === 4);
  const entries = [...document.querySelectorAll("main .tasks-items > li")];
  const parents = entries.filter((li) => li.classList.contains("tasks-parent")).map((li) => li.dataset.parentId);
  out.taskParents = parents;
  // Each child follows its parent's line, before any other parent's.
  let current = null;
  out.childrenUnderParent = entries.every((li) => {
    if (li.classList.contains("tasks-parent")) { current = li.dataset.parentId; return true; }
    if (!li.classList.contains("tasks-child-task")) { current = null; return true; }
    return li.dataset.parentTaskId === current;
  });
  out.step = "done";
};
await Promise.race([steps(), sleep(55000)]);
return JSON.stringify(out);
