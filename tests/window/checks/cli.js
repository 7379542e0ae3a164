// The page check `--self-test=cli`: the 命令行 view used as a person
// would, running a command and approving one that asks for the network.

// Opens "命令行", finds the test's script tool by search and opens its
// detail, diagnoses it, creates the application's environment; runs
// `printf` with its arguments typed one to a line, reads the output and
// status the view shows, and verifies it by an expected text;
// runs a command in the background, follows its output live and cancels
// it; then runs `curl` against a local address: the runtime asks for
// approval, the card shows the command, 批准 is clicked with the default
// scope, the card closes, and the execution is read back through the
// channel. A second approval is rejected as the
// teams' 审批 view would, through its review docket, and its card closes
// too. Last, a cargo install asks first: its progress and summary show, and
// its card is rejected by click with a reason. Prints what each step showed.
pollMs = 25;
const ask = (channel, payload) => bridge.invoke("ipc_invoke", { channel, payload });
await waitFor(() => !!navLink("命令行"), 5000);
if (!navLink("命令行")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("命令行").click();
await waitFor(() => !!document.querySelector("main .cli"), 5000);
const out = { bridge: true, views: true, step: "start" };
const steps = async () => {
  out.step = "tools";
  type("搜索命令", "zarvotool");
  await press("搜索");
  const toolButton = () => [...document.querySelectorAll("main .cli-tool-open")].find((b) => b.textContent === "zarvotool");
  out.toolFound = await waitFor(() => !!toolButton(), 15000);
  if (toolButton()) toolButton().click();
  out.detailShown = await waitFor(() => text("main .cli-detail-name") === "zarvotool", 15000);
  out.detail = {
    path: text("main .cli-detail-path"), version: text("main .cli-detail-version"),
    health: text("main .cli-detail-health"), commands: text("main .cli-detail-commands"),
    help: text("main .cli-detail-help"),
  };

  out.step = "diagnose";
  type("诊断命令", "zarvotool");
  await press("诊断");
  await waitFor(() => !!text("main .cli-diagnosis"), 10000);
  out.diagnosis = text("main .cli-diagnosis");

  out.step = "environments";
  choose("环境范围", "应用全局");
  await press("创建环境");
  await waitFor(() => text("main .cli-environments .cli-notice") === "已创建环境", 10000);
  out.environmentNotice = text("main .cli-environments .cli-notice");
  await waitFor(() => !!document.querySelector("main .cli-environment"), 10000);
  out.environments = [...document.querySelectorAll("main .cli-environment .cli-status")].map((e) => e.textContent);

  out.step = "run";
  type("程序", "printf");
  type("参数（每行一个）", "hello %s\nwindow");
  await press("运行");
  out.outputShown = await waitFor(() => (text("main .cli-run-output") || "").includes("hello window"), 15000);
  out.output = text("main .cli-run-output");
  await waitFor(() => text("main .cli-run-status") === "已完成", 10000);
  out.status = text("main .cli-run-status");
  type("期望输出", "hello window");
  await press("验证");
  await waitFor(() => !!text("main .cli-run-verification"), 10000);
  out.verification = text("main .cli-run-verification");

  out.step = "tool list";
  // The list again: the environment's own tools first, then the program
  // just run, each marked; then a filter.
  await press("刷新", document.querySelector("main .cli-tools"));
  const toolRows = () => [...document.querySelectorAll("main .cli-tools .cli-tool")];
  const marked = () => toolRows().filter((row) => !!row.querySelector(".cli-tool-mark"));
  await waitFor(() => marked().some((row) => row.dataset.tool === "printf"));
  out.leadingTools = toolRows().slice(0, marked().length + 1).map((row) => ({
    tool: row.dataset.tool, mark: text(".cli-tool-mark", row) }));
  out.toolRows = toolRows().length;
  out.toolCount = text("main .cli-tool-count");
  type("筛选工具", "ZARVOTOOL");
  await waitFor(() => toolRows().length === 1);
  out.filtered = toolRows().map((row) => row.dataset.tool);
  out.filteredCount = text("main .cli-tool-count");
  await photo("cli-tools-filtered", "main .cli-tools");
  type("筛选工具", "");

  out.step = "background";
  // A background run's output shows live while it runs.
  type("程序", "sh");
  type("参数（每行一个）", "-c\nprintf early; sleep 30");
  field("后台运行").click();
  await press("运行");
  // The limits are deadlines for a hang: a confined start on a busy machine
  // can take many seconds before its first output shows.
  out.backgroundRunning = await waitFor(() => text("main .cli-run-status") === "运行中", 60000);
  out.liveOutput = await waitFor(() => text("main .cli-run-output") === "early", 60000);
  // Shown while it runs, not only once it ended.
  out.outputWhileRunning = text("main .cli-run-status") === "运行中";
  await press("取消", document.querySelector("main .cli-execution"));
  const cancelAt = Date.now();
  out.cancelled = await waitFor(() => text("main .cli-run-status") === "已取消", 60000);
  out.cancelMs = Date.now() - cancelAt;
  field("后台运行").click();

  out.step = "approval";
  type("程序", "curl");
  type("参数（每行一个）", "http://127.0.0.1:9/");
  await press("运行");
  out.cardShown = await waitFor(() => !!document.querySelector("main .cli-approval"), 15000);
  // The card may show before the run's answer arrives.
  await waitFor(() => text("main .cli-run-status") === "等待批准", 10000);
  const card = document.querySelector("main .cli-approval");
  out.preview = text(".cli-approval-command", card);
  out.scopeChecked = card ? [...card.querySelectorAll('input[type="radio"]')].findIndex((r) => r.checked) : -1;
  out.runStatus = text("main .cli-run-status");
  const escalationId = card ? card.dataset.escalation : "";
  const executionId = (document.querySelector("main .cli-execution") || { dataset: {} }).dataset.execution || "";
  if (card) await press("批准", card);
  out.cardGone = await waitFor(() => !document.querySelector("main .cli-approval"), 10000);
  out.escalationId = escalationId;
  const snapshot = await ask("cli-runtime:get-execution", { executionId });
  out.execution = snapshot && snapshot.execution ? snapshot.execution.status : null;
  out.escalation = snapshot && snapshot.escalation ? snapshot.escalation.status : null;

  out.step = "docket";
  const asked = await ask("cli-runtime:execute", { argv: ["curl", "http://127.0.0.1:9/other"] });
  const cardOf = () => document.querySelector("main .cli-approval");
  out.secondCardShown = await waitFor(() => !!cardOf(), 15000);
  const second = await ask("cli-runtime:get-execution", { executionId: asked.id });
  const docketId = second && second.escalation ? second.escalation.metadata.reviewDocketId : null;
  out.docketDecided = !!docketId && !!(await ask("review:dockets:decide", { docketId, decision: "reject" }));
  out.secondCardGone = await waitFor(() => !cardOf(), 10000);
  const after = await ask("cli-runtime:get-execution", { executionId: asked.id });
  out.secondEscalation = after && after.escalation ? after.escalation.status : null;

  out.step = "install";
  choose("安装方式", "cargo");
  type("安装规格", "zarvo-window-crate");
  await press("安装");
  out.installSummaryShown = await waitFor(() => !!text("main .cli-install-summary"), 15000);
  out.installProgress = [...document.querySelectorAll("main .cli-install-progress li")].map((li) => li.textContent);
  out.installSummary = text("main .cli-install-summary");
  out.installCardShown = await waitFor(() => !!cardOf(), 10000);
  out.installPreview = cardOf() ? text(".cli-approval-command", cardOf()) : null;
  out.installFields = cardOf() ? [...cardOf().querySelectorAll(".cli-approval-fields li")].map((li) => li.textContent) : null;
  out.installStatement = cardOf() ? text(".cli-approval-statement", cardOf()) : null;
  out.installHint = cardOf() ? text(".cli-approval-refuse", cardOf()) : null;
  // All the card says in the open, beside the command itself.
  out.installCardOpen = cardOf() ? [...cardOf().querySelectorAll("p, li")].map((n) => n.textContent).join("\n") : null;
  await photo("cli-install-card", cardOf());
  type("拒绝理由", "不需要");
  if (cardOf()) await press("拒绝", cardOf());
  out.installCardGone = await waitFor(() => !cardOf(), 10000);
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
