// The page check `--self-test=team`: the team view used as a person
// would, with two review dockets put in front of the user through the
// channel.

// Opens "团队", creates a team session, adds a member, creates a task for it
// and starts it, then raises a docket on that task and one on a second task
// through "review:dockets:create". In the 审批 tab it types a comment into
// the first docket's field, waits for a live re-read (the second docket's
// arrival), approves the first and rejects the second by click, and reads
// the dockets and tasks back. Prints what each step showed.
pollMs = 25;
const ask = (channel, payload) => bridge.invoke("ipc_invoke", { channel, payload });
const docketItem = (id) => document.querySelector(`main .team-docket[data-docket="${id}"]`);
const taskItems = () => [...document.querySelectorAll("main .team-task")];
await waitFor(() => !!navLink("团队"), 5000);
if (!navLink("团队")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("团队").click();
await waitFor(() => !!document.querySelector("main .team"), 5000);
const out = { bridge: true, views: true, step: "start" };
const steps = async () => {
  out.step = "session";
  type("团队目标", "写一本书");
  await press("创建团队");
  out.sessionOpened = await waitFor(() => text("main .team-open-title") === "写一本书", 10000);
  out.sessionNotice = text("main .team-sessions .team-notice");

  out.step = "member";
  type("成员名称", "小李");
  type("成员角色", "copywriter");
  await press("添加成员");
  out.memberShown = await waitFor(
    () => [...document.querySelectorAll("main .team-member-name")].some((e) => e.textContent === "小李"), 10000);
  out.members = [...document.querySelectorAll("main .team-member-name")].map((e) => e.textContent);

  out.step = "task";
  type("任务目标", "写第一章");
  choose("任务成员", "小李");
  await press("创建任务");
  out.taskShown = await waitFor(() => taskItems().some((li) => text(".team-task-title", li) === "写第一章"), 10000);
  const first = taskItems().find((li) => text(".team-task-title", li) === "写第一章");
  const firstId = first ? first.dataset.task : "";
  if (first) await press("开始", first);
  out.started = await waitFor(() => {
    const li = taskItems().find((l) => l.dataset.task === firstId);
    return !!li && text(".team-status", li) === "运行中";
  }, 10000);
  type("任务目标", "写第二章");
  await press("创建任务");
  await waitFor(() => taskItems().some((li) => text(".team-task-title", li) === "写第二章"), 10000);
  const second = taskItems().find((li) => text(".team-task-title", li) === "写第二章");
  const secondId = second ? second.dataset.task : "";
  out.sessionId = (await ask("team-runtime:list-sessions", {}))[0].id;
  // A lease taken for an hour shows when it ends.
  const listed = (await ask("team-runtime:list-tasks", { sessionId: out.sessionId })).find((t) => t.id === secondId) || {};
  await settle(ask("team-runtime:claim-task", { taskId: secondId, leaseOwner: listed.memberId || "值班编辑", leaseExpiresAt: Date.now() + 3600000 }));
  const leaseOf = () => {
    const li = taskItems().find((l) => l.dataset.task === secondId);
    return li ? text(".team-task-lease", li) : null;
  };
  await waitFor(() => (leaseOf() || "-") !== "-", 10000);
  out.leaseShown = leaseOf();
  await photo("team-lease-time", "main .team-tasks");

  out.step = "dockets";
  const one = await ask("review:dockets:create", { taskId: firstId, summary: "第一章可以发布吗", body: "请审阅正文" });
  button("审批", document.querySelector("main .team-tabs")).click();
  out.firstShown = await waitFor(() => !!docketItem(one.id), 10000);
  const comment = `审批意见 ${one.id}`;
  type(comment, "写得很好");
  // A second docket arrives live; the typed comment stays.
  const two = await ask("review:dockets:create", { taskId: secondId, summary: "第二章可以发布吗" });
  out.secondShown = await waitFor(() => !!docketItem(two.id), 10000);
  out.commentKept = (field(comment) || {}).value || null;
  out.panelSources = [...document.querySelectorAll("main .team-panel-source")].map((e) => e.textContent);

  out.step = "decide";
  await press("批准", docketItem(one.id));
  out.firstGone = await waitFor(() => !docketItem(one.id), 10000);
  await press("拒绝", docketItem(two.id));
  out.secondGone = await waitFor(() => !docketItem(two.id), 10000);
  out.firstDocket = (await ask("review:dockets:get", { docketId: one.id })).status;
  out.secondDocket = (await ask("review:dockets:get", { docketId: two.id })).status;
  const tasks = await ask("team-runtime:list-tasks", { sessionId: out.sessionId });
  out.firstTask = (tasks.find((t) => t.id === firstId) || {}).status || null;
  out.secondTask = (tasks.find((t) => t.id === secondId) || {}).status || null;
  out.reviewNotice = text("main .team-review .team-notice");
  await photo("team-review-nothing-waiting", "main .team-review");

  out.step = "route";
  // The agent's command tool opened a team room; its answer opens the view
  // on the new session from the chat.
  const room = await ask("team-runtime:guide-create", { userConfirmedTeamPlan: true, name: "新书团队" });
  navLink("对话").click();
  await waitFor(() => !document.querySelector("main .team"), 5000);
  bridge.__dispatch("runtime:event", JSON.stringify({
    eventType: "runtime:tool-end", sessionId: null, taskId: null, runtimeId: null, parentRuntimeId: null,
    payload: { callId: "call-room", name: "zarvo_operate", output: { success: true, content: JSON.stringify({ ok: true, data: room }) } },
    timestamp: Date.now(),
  }));
  out.routeOpened = await waitFor(() => text("main .team-open-title") === "新书团队", 10000);
  out.routeHash = location.hash;
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
