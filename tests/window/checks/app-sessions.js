// The page check `--self-test=app-sessions`: the sessions the app starts for
// itself, opened from 任务与运行 as a person would.

// Analyses a brand draft in 品牌 → 初始化 and opens its run's session from
// 任务与运行 (the run, 打开对话); runs 漫步 once and opens its session from
// 对话's 漫步 group. For each, reads in 对话 where the open session's row
// stands (its group and its title), the heading, how the app's request is
// drawn and how the reply reads, and the brand run's 来源 in 任务与运行.
// Prints what each showed.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 15000;
await waitFor(() => !!navLink("品牌"), 5000);
const views = !!navLink("品牌");
if (!views) return JSON.stringify({ bridge: true, views });
const out = { bridge: true, views, step: "brand" };

// 任务与运行 → the run whose name starts so → 打开对话 → what 对话 shows.
const openFromRuns = async (name) => {
  navLink("任务与运行").click();
  const run = () => [...document.querySelectorAll("main .runs-item")]
    .find((row) => (text(".runs-source", row) || "").startsWith(name));
  await waitFor(() => !!run(), 15000);
  if (!run()) return { missing: [...document.querySelectorAll("main .runs-item")].map((r) => text(".runs-source", r)) };
  const id = run().dataset.runId;
  run().click();
  const link = () => document.querySelector(`main .runs-detail[data-run-id="${id}"] .runs-session-open`);
  await waitFor(() => !!link(), 10000);
  if (!link()) return { noLink: text("main .runs-detail") };
  const detail = document.querySelector(`main .runs-detail[data-run-id="${id}"]`);
  const sourceTerm = [...detail.querySelectorAll("dt")].find((dt) => dt.textContent === "来源");
  const source = sourceTerm && sourceTerm.nextElementSibling ? sourceTerm.nextElementSibling.textContent : null;
  const sessionId = link().parentElement.querySelector(".runs-session-title").title;
  await photo("runs-app-source", detail);
  link().click();
  return { ...(await readOpened(sessionId)), source };
};

// What 对话 shows of the session just opened.
const readOpened = async (id) => {
  const active = () => document.querySelector(".chat-sessions .chat-session-open.active");
  await waitFor(() => !!active() && active().dataset.sessionId === id &&
    document.querySelectorAll(".chat-transcript .chat-message").length >= 2, 15000);
  const row = active();
  const group = row ? row.closest(".chat-owner-group") : null;
  const messages = [...document.querySelectorAll(".chat-transcript .chat-message")];
  const request = messages[0];
  const reply = messages.find((m) => m.classList.contains("assistant"));
  const raw = reply ? reply.querySelector("details") : null;
  return {
    rowTitle: row ? row.textContent.trim() : null,
    rowGroup: group ? group.dataset.owner : null,
    personRows: [...document.querySelectorAll(".chat-session-list > li .chat-session-open")].map((b) => b.textContent.trim()),
    heading: text(".chat-main h2"),
    requestClass: request ? request.className : null,
    requestWho: request ? text(".chat-message-who", request) : null,
    replyShown: reply ? (reply.querySelector(".chat-app-reply") || { textContent: null }).textContent : null,
    replyRawSummary: raw ? text("summary", raw) : null,
    replyRawHidden: raw ? !raw.open : null,
    replyRaw: raw ? text("pre", raw) : null,
  };
};

try {
  navLink("品牌").click();
  const tab = (label) => [...document.querySelectorAll("main .brand-tabs button")].find((b) => b.textContent === label);
  await waitFor(() => !!tab("初始化"), 10000);
  tab("初始化").click();
  await waitFor(() => !!field("草稿品牌名"), 5000);
  type("草稿品牌名", "云朵茶铺");
  await press("保存草稿");
  await waitFor(() => !!button("分析"), 10000);
  await press("分析");
  await waitFor(() => (text('main .brand-notice[data-section="draft"]') || "") === "分析完成", 20000);
  out.analysed = text('main .brand-notice[data-section="draft"]');
  out.brand = await openFromRuns("品牌初始化分析");
  await photo("chat-app-session-brand", ".chat-main");

  out.step = "wander";
  navLink("漫步").click();
  await waitFor(() => !!document.querySelector(".wander-view"), 5000);
  await press("随机抽取素材");
  await waitFor(() => document.querySelectorAll(".wander-card").length === 3, 15000);
  await press("开始漫步");
  await waitFor(() => !!document.querySelector(".wander-idea-title"), 30000);
  out.idea = text(".wander-idea-title");
  out.cardTitles = [...document.querySelectorAll(".wander-card")].map((card) => text(".wander-card-title", card));
  // A 漫步 run's session is found in 对话, in its group.
  navLink("对话").click();
  const toggle = () => document.querySelector('.chat-owner-group[data-owner="wander"] .chat-owner-toggle');
  await waitFor(() => !!toggle(), 15000);
  if (toggle()) toggle().click();
  const wanderRow = () => document.querySelector('.chat-owner-group[data-owner="wander"] .chat-session-open');
  await waitFor(() => !!wanderRow(), 5000);
  const wanderId = wanderRow() ? wanderRow().dataset.sessionId : "";
  if (wanderRow()) wanderRow().click();
  out.wander = await readOpened(wanderId);
  await photo("chat-app-session-wander", ".chat-main");
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
