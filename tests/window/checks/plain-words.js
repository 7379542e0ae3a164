// The page check `--self-test=plain-words`: the words a person reads where
// the app holds ids and raw values, in a home with a folder registered
// under the default space's id, a saved session "资料查看", and a model that
// looks at the knowledge library once and answers.

// Adds a note as a capture client would; in 对话 types "#notes" and reads
// the picker's choices (each title and kind), picks the folder and reads its
// chip, sends a message and reads the tool card of the model's call; reads
// 知识库 → 导入状态 (the space and the platform bindings) and 设置 (the
// model's source, the route of 漫步, and whether the relay's switch stands
// on a line of its own above its token's field). Prints what each showed.
pollMs = 20;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "note" };
const steps = async () => {
  const note = await settle(bridge.invoke("ipc_invoke", { channel: "knowledge:ingest-entry", payload: {
    kind: "text-note", content: { title: "notes 随手记", text: "发布会定在五月。" } } }));
  out.noteAdded = note.ok;

  out.step = "picker";
  const row = () => document.querySelector(".chat-sessions li button[data-session-id='s-words']");
  await waitFor(() => !!row());
  if (row()) row().click();
  await waitFor(() => !!document.querySelector(".chat-composer textarea"));
  const box = document.querySelector(".chat-composer textarea");
  box.focus();
  box.value = "#notes";
  box.dispatchEvent(new Event("input", { bubbles: true }));
  const choices = () => [...document.querySelectorAll(".knowledge-picker-choice")];
  await waitFor(() => choices().length >= 2);
  out.choices = choices().map((c) => ({ title: text(".knowledge-picker-title", c), kind: text(".knowledge-picker-kind", c) }));
  await photo("chat-knowledge-picker", ".knowledge-picker");
  const folder = choices().find((c) => (text(".knowledge-picker-kind", c) || "").startsWith("文档源"));
  if (folder) folder.click();
  await waitFor(() => !!document.querySelector(".chat-chip-knowledge"));
  out.chip = text(".chat-chip-knowledge .chat-chip-name");

  out.step = "turn";
  box.value = "看看这个文件夹里有什么";
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送", document.querySelector(".chat-composer"));
  const cards = () => [...document.querySelectorAll(".chat-tool")];
  await waitFor(() => cards().length > 0 && !!text(".chat-tool-head", cards()[0]) && !/运行中/.test(text(".chat-tool-head", cards()[0])));
  const card = cards()[0];
  out.toolHead = card ? text(".chat-tool-head", card) : null;
  out.toolTarget = card ? text(".chat-tool-target", card) : null;
  out.toolDescription = card ? text(":scope > .muted", card) : null;
  // Its failure in words, what the tool answered behind 详情; no file chip
  // for the bare root the model wrote.
  out.toolError = card ? text(".chat-tool-error-words", card) : null;
  out.toolErrorDetail = card ? text(".chat-tool-error-detail pre", card) : null;
  out.toolErrorOpen = card && card.querySelector(".chat-tool-error")
    ? [...card.querySelector(".chat-tool-error").childNodes].filter((n) => n.nodeName !== "DETAILS").map((n) => n.textContent).join("") : null;
  out.toolReferences = card ? [...card.querySelectorAll(".file-reference")].map((b) => b.textContent) : null;
  await waitFor(() => !button("停止", document.querySelector(".chat-composer")));
  await photo("chat-knowledge-tool-card", card);

  out.step = "import status";
  navLink("知识库").click();
  const tab = () => [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === "导入状态");
  await waitFor(() => !!tab());
  if (tab()) tab().click();
  await waitFor(() => !!document.querySelector("main .knowledge-health-space"));
  out.healthSpace = text("main .knowledge-health-space");
  out.bindings = [...document.querySelectorAll("main .knowledge-binding")].map((li) => li.textContent);
  await photo("knowledge-import-status", "main .knowledge-health");

  out.step = "settings";
  navLink("设置").click();
  await waitFor(() => !!document.querySelector("main .probe-facts") && !!document.querySelector("main .probe-routes"));
  out.sourceLine = [...document.querySelectorAll("main .probe-facts p")].map((p) => p.textContent).find((t) => t.startsWith("来源：")) || null;
  out.routeUses = [...document.querySelectorAll("main .probe-routes tr td:first-child")].map((td) => td.textContent);
  await photo("settings-routes", "main .probe-routes");
  const relay = () => document.querySelector('main [aria-label="启用通用转发"]');
  const token = () => document.querySelector('main [aria-label="转发令牌"]');
  await waitFor(() => !!relay() && !!token());
  if (relay() && token()) {
    const switchBox = relay().closest("label").getBoundingClientRect();
    const fieldBox = token().closest("label").getBoundingClientRect();
    out.relaySwitchAboveField = switchBox.bottom <= fieldBox.top + 1;
  }
  await photo("settings-relay", relay() ? relay().closest("label") : null);
  out.step = "done";
};
await Promise.race([steps(), sleep(90000)]);
return JSON.stringify(out);
