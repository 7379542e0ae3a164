// The page check `--self-test=runs`: the view 任务与运行 and the chat
// composer's 路由执行 used as a person would, with the store's model answering.

// Starts a chat turn the model never finishes, opens 任务与运行 (a finished
// run from the store and the stalled one listed), opens the stalled run
// (its events and lines followed), cancels it with a reason; then sends two
// routed queries from the chat composer: the first shows its confirmation
// and, after 批准, its route and reply; the second, after 拒绝, shows as a
// cancelled run. In the 任务 tab it creates a task through the form, resumes
// the store's team task (its steps change as the events arrive) and
// opens the artifact the resume wrote. Prints what each step showed.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("任务与运行"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start" };
const send = async (message) => {
  const box = document.querySelector(".chat-composer textarea");
  box.value = message;
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送", document.querySelector(".chat-composer"));
};
// A new conversation's composer is a new one: the switch is turned on once it
// is there.
const newRoutedChat = async () => {
  await press("新对话");
  await sleep(200);
  for (let tries = 0; tries < 5 && !(field("路由执行") || {}).checked; ++tries) {
    field("路由执行").click();
    await waitFor(() => field("路由执行").checked, 1000);
  }
  return field("路由执行").checked;
};
const rows = () => [...document.querySelectorAll("main .runs-item")];
const rowStatuses = () => rows().map((row) => row.dataset.status);
const openRuns = async () => {
  navLink("任务与运行").click();
  await waitFor(() => !!document.querySelector("main .runs"), 5000);
};
const refreshUntil = async (test, limitMs = 10000) => {
  for (let waited = 0; !test() && waited < limitMs; waited += 250) {
    await press("刷新");
    await sleep(250);
  }
  return test();
};
const steps = async () => {
  out.step = "stall";
  navLink("对话").click();
  await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
  await press("新对话");
  await send("写一篇很长的文章");
  await waitFor(() => !!document.querySelector(".chat-message.streaming"), 10000);

  out.step = "list";
  await openRuns();
  out.listed = await refreshUntil(() => rowStatuses().includes("running") && rowStatuses().includes("completed"));
  out.statuses = rowStatuses();
  out.finishedInput = text("main .runs-item[data-status='completed'] .runs-input");
  field("仅活动").click();
  await waitFor(() => rows().length === 1, 5000);
  out.activeOnly = rowStatuses();
  field("仅活动").click();
  await waitFor(() => rows().length === 2, 5000);

  out.step = "detail";
  rows().find((row) => row.dataset.status === "running").click();
  await waitFor(() => !!document.querySelector("main .runs-detail .runs-logs li"), 5000);
  out.detailStatus = text("main .runs-detail-status");
  out.detailPhase = text("main .runs-detail-phase");
  out.detailInput = text("main .runs-detail-input");
  out.events = [...document.querySelectorAll("main .runs-events .runs-entry-kind")].map((e) => e.textContent);
  out.logs = [...document.querySelectorAll("main .runs-logs .runs-entry-message")].map((e) => e.textContent);

  out.step = "cancel";
  type("取消原因", "不再需要");
  await press("取消", document.querySelector("main .runs-cancel"));
  // The status can arrive by event before the detail holds the run's output.
  await waitFor(() => text("main .runs-detail-status") === "已取消" && text("main .runs-detail-output") !== "—");
  out.cancelledStatus = text("main .runs-detail-status");
  out.cancelledOutput = text("main .runs-detail-output");
  out.cancelNotice = text("main .runs-detail .runs-notice");
  out.cancelShown = !document.querySelector("main .runs-cancel");
  out.cancelEvents = [...document.querySelectorAll("main .runs-events .runs-entry-kind")].map((e) => e.textContent);

  out.step = "session";
  // The run names its session by title and opens it in the chat.
  await waitFor(() => text("main .runs-session-title") !== "…", 5000);
  out.sessionTitle = text("main .runs-session-title");
  out.sessionIdShown = [...document.querySelectorAll("main .runs-detail dd")].some((dd) => /session-|^[0-9a-f-]{20,}$/.test(dd.textContent.trim()));
  await press("打开对话", document.querySelector("main .runs-detail"));
  out.sessionOpened = await waitFor(() => location.hash === "#chat" &&
    [...document.querySelectorAll(".chat-message.user")].some((m) => m.textContent.includes("写一篇很长的文章")), 10000);

  out.step = "routed";
  navLink("对话").click();
  await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
  out.routedOn = await newRoutedChat();
  await send("需要确认的路由问题");
  await waitFor(() => !!document.querySelector(".chat-approval button.approve"), 15000);
  out.approvalHead = text(".chat-approval .chat-tool-head");
  // The route comes with the query's answer, just after its confirmation.
  await waitFor(() => !!document.querySelector(".chat-route .chat-route-intent"), 5000);
  out.routeIntent = text(".chat-route .chat-route-intent");
  await press("批准", document.querySelector(".chat-approval"));
  await waitFor(() => [...document.querySelectorAll(".chat-message.assistant")].some((r) => r.textContent.includes("批准后的答复")), 15000);
  out.reply = [...document.querySelectorAll(".chat-message.assistant")].map((r) => r.textContent.trim()).pop() || null;
  const order = [...document.querySelectorAll(".chat-transcript .chat-route, .chat-transcript .chat-message")].map((e) =>
    e.classList.contains("chat-route") ? "route" : e.classList.contains("user") ? "user" : "reply");
  out.order = order;

  out.step = "reject";
  out.routedAgain = await newRoutedChat();
  await send("要拒绝的路由问题");
  await waitFor(() => !!document.querySelector(".chat-approval button.reject"), 15000);
  await press("拒绝", document.querySelector(".chat-approval"));
  await waitFor(() => !document.querySelector(".chat-approval button.reject"), 5000);
  await openRuns();
  out.rejected = await refreshUntil(() =>
    rows().some((row) => row.dataset.status === "cancelled" && row.textContent.includes("要拒绝的路由问题")));

  out.step = "tasks";
  await press("任务", document.querySelector("main .runs-tabs"));
  await waitFor(() => !!document.querySelector("main .tasks-panel"), 5000);
  const goals = () => [...document.querySelectorAll("main .tasks-goal")].map((e) => e.textContent);
  type("任务类型", "manual");
  type("运行模式", "default");
  type("任务目标", "窗口里新建的任务");
  await press("创建", document.querySelector("main .tasks-create"));
  out.created = await waitFor(() => goals().includes("窗口里新建的任务"), 10000);
  const teamRow = () => [...document.querySelectorAll("main .tasks-item")].find((li) => li.textContent.includes("keep the notes tidy"));
  await waitFor(() => !!teamRow(), 10000);
  const teamId = teamRow().dataset.taskId;
  teamRow().querySelector(".tasks-pick").click();
  // The task the form just created stays in the detail, with its own steps
  // and 恢复执行, until the team task's detail has been read.
  const teamDetail = () => document.querySelector(`main .tasks-detail[data-open-task="${teamId}"]`);
  out.teamOpened = await waitFor(() => !!teamDetail() && !!teamDetail().querySelector(".tasks-step"), 30000);
  if (!out.teamOpened) return;
  const nodeStatuses = () => [...(teamDetail() ? teamDetail().querySelectorAll(".tasks-step") : [])]
    .map((li) => li.dataset.status);
  out.nodesBefore = nodeStatuses();
  await press("恢复执行", teamDetail());
  // Done once the resume answered and its last step, the saved artifact, completed.
  out.resumeDone = await waitFor(() => !!teamDetail() && !!button("恢复执行", teamDetail()) &&
                      nodeStatuses()[nodeStatuses().length - 1] === "completed", 120000);
  out.nodesAfter = nodeStatuses();
  if (!out.resumeDone) out.detailAfter = (document.querySelector("main .tasks-detail") || {}).textContent || null;
  await waitFor(() => !!document.querySelector(`main .tasks-detail[data-open-task="${teamId}"] .tasks-link`), 10000);
  const openLink = document.querySelector(`main .tasks-detail[data-open-task="${teamId}"] .tasks-link`);
  if (openLink) openLink.click();
  await waitFor(() => !!document.querySelector("main .tasks-detail .file-panel-text"), 10000);
  const shownText = text("main .tasks-detail .file-panel-text") || "";
  out.artifactHasJson = shownText.includes("## Orchestration JSON");
  out.artifactTitle = text("main .tasks-detail .file-panel-title");
  out.step = "done";
};
await Promise.race([steps(), sleep(220000)]);
return JSON.stringify(out);
