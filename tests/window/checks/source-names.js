// The page check `--self-test=source-names`: a folder registered under the
// default space's id, read where a person meets it, in a home with a model
// that searches the folder once, answers, and then answers a 漫步 run.

// Adds two notes as a capture client would; in 对话 opens the saved session "资料查看" and sends a message (the model
// searches the folder); reads 知识库 → 目录's rows; in 漫步 draws the three
// materials (each card's title, kind and text), runs them and opens the
// run's session from 对话's 漫步 group to read the request it shows.
// Prints what each showed.
pollMs = 20;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "turn" };
const steps = async () => {
  // Two notes beside the folder, as a capture client adds them: 漫步 draws all three.
  for (const title of ["定价心得", "开店第一周"]) {
    const note = await settle(bridge.invoke("ipc_invoke", { channel: "knowledge:ingest-entry", payload: {
      kind: "text-note", content: { title, text: "关于小店的笔记。" } } }));
    if (!note.ok) out.noteError = note.error;
  }
  const row = () => document.querySelector(".chat-sessions li button[data-session-id='s-names']");
  await waitFor(() => !!row());
  if (row()) row().click();
  await waitFor(() => !!document.querySelector(".chat-composer textarea"));
  const box = document.querySelector(".chat-composer textarea");
  box.value = "找找文件夹里的发布计划";
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送", document.querySelector(".chat-composer"));
  out.replied = await waitFor(() =>
    [...document.querySelectorAll(".chat-message.assistant")].some((m) => m.textContent.includes("五月发布")), 30000);

  out.step = "catalog";
  navLink("知识库").click();
  const tab = (label) => [...document.querySelectorAll("main [role='tab'], main .knowledge-tabs button")].find((b) => b.textContent.trim() === label);
  await waitFor(() => !!tab("目录"), 10000);
  tab("目录").click();
  const items = () => [...document.querySelectorAll("main .knowledge-catalog-item")];
  await waitFor(() => items().some((item) => (text(".knowledge-item-open", item) || "").startsWith("notes-folder")), 10000);
  out.catalog = items().map((item) => ({ title: text(".knowledge-item-open", item), kind: text(".knowledge-outcome", item) }));
  await photo("knowledge-catalog-source", "main .knowledge-catalog");

  out.step = "wander";
  navLink("漫步").click();
  await waitFor(() => !!document.querySelector(".wander-view"), 5000);
  await press("随机抽取素材");
  await waitFor(() => document.querySelectorAll(".wander-card").length === 3, 15000);
  out.cards = [...document.querySelectorAll(".wander-card")].map((card) => ({
    title: text(".wander-card-title", card), kind: text(".wander-card-kind", card) || text(".wander-card-head .muted", card),
    content: text(".wander-card-content", card),
  }));
  await photo("wander-source-card", ".wander-cards");
  await press("开始漫步");
  await waitFor(() => !!document.querySelector(".wander-idea-title"), 30000);
  out.idea = text(".wander-idea-title");

  out.step = "session";
  navLink("对话").click();
  const toggle = () => document.querySelector('.chat-owner-group[data-owner="wander"] .chat-owner-toggle');
  await waitFor(() => !!toggle(), 15000);
  if (toggle()) toggle().click();
  const wanderRow = () => document.querySelector('.chat-owner-group[data-owner="wander"] .chat-session-open');
  await waitFor(() => !!wanderRow(), 5000);
  if (wanderRow()) wanderRow().click();
  await waitFor(() => !!document.querySelector(".chat-transcript .chat-message.app"), 15000);
  out.request = text(".chat-transcript .chat-message.app");
  out.step = "done";
};
try {
  await steps();
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
