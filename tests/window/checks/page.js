// Checks the bridge from inside the page, in the smallest window a person
// can make: the frame as it opens (the view, the page's area, the sidebar on
// screen), one ipc_invoke round trip, one unknown command, a clipboard round trip through the channels, a message
// nested too deeply to be parsed, the session records panel of the AI
// workspace, the start-up migration dialog run to its end, the chat view (a message sent and its streamed reply, approvals
// answered by clicks, a file a tool call names opened into the file panel
// and downloaded, a Markdown reply cleaned and its code copied, a slow reply
// stopped, a refused turn's error), the
// Archives view (a profile and a sample created, an edit of a profile
// deleted meanwhile refused), a space created from the frame's switcher, the
// Automation view following the active space and a status change, the local
// assistant service's section of the settings, the page's
// script policy, one event sent by the back end, and the text of every view.
// with: session_list_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
// The frame as it first shows, in the smallest window a person can make: the
// view it opens on, the page's area, and which sidebar entries lie outside
// the screen.
for (let i = 0; i < 60 && window.innerHeight > 800; ++i) await sleep(50);
const navEntries = () => [...document.querySelectorAll("nav > button")];
// On a busy machine the views may mount after the bridge answers: a page
// with views waits for the sidebar's active entry and the first view before
// the frame is read.
const hasViews = !!document.querySelector('script[type="module"]');
for (let i = 0; hasViews && i < 200 && !(document.querySelector("nav > button.active") && document.querySelector("main > *")); ++i)
  await sleep(50);
const frame = {
  viewport: { width: window.innerWidth, height: window.innerHeight },
  opened: (document.querySelector("nav > button.active") || {}).textContent || null,
  hash: location.hash,
  chatShown: !!document.querySelector("main .chat"),
  entries: navEntries().map((b) => b.textContent),
  offscreen: navEntries().filter((b) => { const r = b.getBoundingClientRect(); return r.top < 0 || r.bottom > window.innerHeight; })
    .map((b) => b.textContent),
};
const invoke = await settle(bridge.invoke("ipc_invoke", { channel: "app:get-version" }));
const missingChannel = await settle(bridge.invoke("ipc_invoke", {}));
const unknown = await settle(bridge.invoke("Spaces_list", {}));
const clipText = "zarvo clipboard " + Date.now() + " 剪贴板";
const clipboardWrite = await settle(bridge.invoke("ipc_invoke", { channel: "clipboard:write-html", payload: { text: clipText } }));
const clipboardRead = await settle(bridge.invoke("ipc_invoke", { channel: "clipboard:read-text" }));
// Far past the limit, yet shallow enough for WebKit's own message passing.
let deep = [];
for (let i = 0; i < 10000; ++i) deep = [deep];
const tooDeep = await settle(bridge.invoke("ipc_invoke", { channel: "app:get-version", payload: deep }));
const afterDeep = await settle(bridge.invoke("ipc_invoke", { channel: "app:get-version" }));
// The AI workspace's session records panel, used as a person would: open the
// view, type a session id, press the button, read the three lists.
const panel = { views: !!document.querySelector("nav") };
const workspaceLink = navLink("AI 工作区");
if (workspaceLink) {
  workspaceLink.click();
  // A view's code is read the first time it opens: its form shows a moment later.
  await waitFor(() => !!document.querySelector("main form"), 5000);
  const form = document.querySelector("main form");
  const idInput = form && form.querySelector("input[type=text]");
  if (idInput) {
    idInput.value = "s-window";
    form.querySelector("button").click();
    const lists = () => [...document.querySelectorAll("main pre")];
    for (let i = 0; i < 100 && lists().some((pre) => pre.textContent === "…"); ++i) await sleep(50);
    panel.lists = lists().map((pre) => pre.textContent);
  }
}
const event = await new Promise((resolve) => {
  const off = bridge.listen("shell:self-test", (payload) => { off(); resolve(payload); });
  setTimeout(() => { off(); resolve(null); }, 10000);
});
// The chat view, used as a person would: type a message and send it, read
// the turn's tool call, its streamed reply and the session's new title,
// approve one request and reject another with a click, stop a slow reply in
// a new session, and read the error of a turn the provider refuses in a
// third.
const chat = {};
const chatLink = navLink("对话");
// The start-up migration dialog, when start-up found something to bring
// over: started with its button, followed to its end, then closed.
const migration = {};
const migrationStatus = await settle(bridge.invoke("ipc_invoke", { channel: "app:startup-migration-status" }));
if (migrationStatus.ok && migrationStatus.value.shouldShowModal === true) {
  const dialog = () => document.querySelector(".migration-dialog");
  const dialogButton = (label) => (dialog() ? [...dialog().querySelectorAll("button")].find((b) => b.textContent === label) : null);
  const shownText = () => ({ title: dialog().querySelector("h2").textContent, message: (dialog().querySelector("p") || {}).textContent || null });
  await waitFor(() => !!dialogButton("开始迁移"), 5000);
  migration.before = dialog() ? shownText() : null;
  // The dialog's own listener came first, so each event finds it redrawn:
  // the step title and the progress bar as shown, one entry per change.
  const steps = [];
  const offSteps = bridge.listen("app:startup-migration-status", () => {
    const bar = dialog() ? dialog().querySelector("progress") : null;
    const entry = [dialog() ? dialog().querySelector("h2").textContent : null, bar ? bar.value : null];
    const last = steps[steps.length - 1];
    if (!last || last[0] !== entry[0] || last[1] !== entry[1]) steps.push(entry);
  });
  if (dialogButton("开始迁移")) dialogButton("开始迁移").click();
  await waitFor(() => dialog() && dialog().querySelector("h2").textContent === "迁移完成" && !!dialogButton("关闭"));
  offSteps();
  migration.steps = steps;
  migration.done = dialog() ? shownText() : null;
  if (dialogButton("关闭")) dialogButton("关闭").click();
  migration.closed = !document.querySelector(".migration-overlay");
}
if (chatLink) {
  chatLink.click();
  const replies = () => [...document.querySelectorAll(".chat-message.assistant")].map((m) => m.textContent.trim());
  // Sends with the button, or with the Enter key when `byKey` is set.
  const send = async (text, byKey = false) => {
    const box = document.querySelector(".chat-composer textarea");
    box.value = text;
    box.dispatchEvent(new Event("input", { bubbles: true }));
    if (!(await waitFor(() => button("发送") && !button("发送").disabled))) return;
    if (byKey) box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    else button("发送").click();
  };
  const openSession = () => { const b = document.querySelector(".chat-sessions li button.active[data-session-id]"); return b ? b.dataset.sessionId : null; };
  await send("你好，窗口");
  await waitFor(() => !document.querySelector(".chat-message.streaming") && replies().some((r) => r.endsWith("这是回答。")));
  chat.sessionId = openSession();
  chat.user = [...document.querySelectorAll(".chat-message.user")].map((m) => m.textContent);
  chat.reply = replies();
  chat.tools = [...document.querySelectorAll(".chat-tool")].map((t) => ({
    head: t.querySelector(".chat-tool-head").textContent,
    output: (t.querySelector(".chat-tool-output") || {}).textContent || "" }));
  chat.firstErrors = [...document.querySelectorAll(".chat-error-message")].map((e) => e.textContent);
  chat.markup = document.querySelectorAll(".chat-transcript img, .chat-transcript script").length;
  chat.breach = window.__chatBreach === true;
  await waitFor(() => document.querySelector(".chat-main h2").textContent === "窗口测试会话");
  chat.title = document.querySelector(".chat-main h2").textContent;
  // No chat turn raises an approval yet, so the requests reach the page the
  // way the window delivers the runtime's events; each click's answer then
  // goes to the back end, which stores it and reports the confirmation back.
  const requestApproval = (callId, title) => bridge.__dispatch("runtime:event", JSON.stringify({
    eventType: "runtime:checkpoint", sessionId: chat.sessionId, taskId: null, runtimeId: null, parentRuntimeId: null,
    payload: { checkpointType: "chat.tool_confirm_request", summary: "runtime approval requested",
               payload: { callId, name: "shell", details: { type: "command", title, description: "ls -la" } } },
    timestamp: Date.now() }));
  const answers = () => [...document.querySelectorAll(".chat-approval-answer")].map((a) => a.textContent);
  chat.approvals = [];
  for (const [callId, label] of [["call-window-approve", "批准"], ["call-window-reject", "拒绝"]]) {
    requestApproval(callId, "运行命令 " + callId);
    const shown = await waitFor(() => !!button(label));
    const before = answers().length;
    if (shown) button(label).click();
    await waitFor(() => answers().length > before);
    chat.approvals.push({ shown, answer: answers()[before] || null });
  }
  // A reply in Markdown holding an image tag, a script link, a web link and a
  // code block, delivered as the window delivers a turn's events: the image
  // and the script link are gone, nothing ran, and the block's copy button
  // fills the clipboard.
  const markdown = "## 小结\n\n见 [坏链接](javascript:window.__mdBreach=true) 与 [本机文档](http://127.0.0.1:9/doc)。\n\n" +
    "<img src=x onerror=\"window.__mdBreach=true\">\n\n```js\nconsole.log(\"复制我\");\n```\n";
  const runtimeEvent = (eventType, payload) => bridge.__dispatch("runtime:event", JSON.stringify({
    eventType, sessionId: chat.sessionId, taskId: null, runtimeId: null, parentRuntimeId: null, payload,
    timestamp: Date.now() }));
  runtimeEvent("runtime:text-delta", { content: markdown, stream: "response" });
  runtimeEvent("runtime:done", { content: markdown });
  const lastReply = () => [...document.querySelectorAll(".chat-message.assistant")].pop();
  await waitFor(() => !!lastReply() && !!lastReply().querySelector(".markdown pre"), 5000);
  const reply = lastReply();
  chat.markdown = {
    heading: (reply.querySelector(".markdown h2") || {}).textContent || null,
    images: reply.querySelectorAll("img").length,
    links: [...reply.querySelectorAll("a")].map((a) => a.getAttribute("href")),
    scriptLinks: [...document.querySelectorAll("a")].filter((a) => /^\s*javascript:/i.test(a.getAttribute("href") || "")).length,
    code: (reply.querySelector(".markdown pre") || {}).textContent || null,
  };
  const copyCode = reply.querySelector(".markdown-copy");
  if (copyCode) copyCode.click();
  await waitFor(() => copyCode && copyCode.textContent !== "复制", 5000);
  chat.markdown.copied = copyCode ? copyCode.textContent : null;
  chat.markdown.clipboard = await settle(bridge.invoke("ipc_invoke", { channel: "clipboard:read-text" }));
  const pageBefore = location.href;
  const webLink = reply.querySelector("a[href]");
  if (webLink) webLink.click();
  await sleep(300);
  chat.markdown.stayed = location.href === pageBefore;
  chat.markdown.breach = window.__mdBreach === true;
  // A tool call that names two files: the workspace file opens into the
  // file panel with its text and is downloaded from there; the path that
  // leaves the workspace shows the back end's refusal.
  const toolEvent = (eventType, payload) => bridge.__dispatch("runtime:event", JSON.stringify({
    eventType, sessionId: chat.sessionId, taskId: null, runtimeId: null, parentRuntimeId: null, payload,
    timestamp: Date.now() }));
  const notePath = "workspace://notes/窗口笔记.txt";
  toolEvent("runtime:tool-start", { callId: "call-window-file", name: "resource", input: { path: notePath } });
  toolEvent("runtime:tool-end", { callId: "call-window-file", name: "resource",
                                  output: { success: true, content: "另见 workspace://../outside.txt。图：workspace://notes/窗口图.png" } });
  const fileTool = () => [...document.querySelectorAll(".chat-tool")].pop();
  const references = () => (fileTool() ? [...fileTool().querySelectorAll(".file-reference")] : []);
  const reference = (text) => references().find((b) => b.textContent === text);
  const filePanel = () => (fileTool() ? fileTool().querySelector(".file-panel") : null);
  const panelText = (selector) => (filePanel() && filePanel().querySelector(selector) || {}).textContent || null;
  await waitFor(() => !!reference(notePath));
  chat.files = { references: references().map((b) => b.textContent) };
  if (reference(notePath)) reference(notePath).click();
  await waitFor(() => !!panelText(".file-panel-text"), 5000);
  chat.files.title = panelText(".file-panel-title");
  chat.files.facts = panelText(".file-panel-facts");
  chat.files.text = panelText(".file-panel-text");
  chat.files.buttons = filePanel() ? [...filePanel().querySelectorAll("button")].map((b) => b.textContent) : null;
  const download = filePanel() ? [...filePanel().querySelectorAll("button")].find((b) => b.textContent === "下载") : null;
  if (download) download.click();
  await waitFor(() => !!panelText(".file-panel-outcome") || !!panelText(".file-panel-error"), 5000);
  chat.files.downloaded = panelText(".file-panel-outcome") || panelText(".file-panel-error");
  if (reference("workspace://../outside.txt")) reference("workspace://../outside.txt").click();
  await waitFor(() => panelText(".file-panel-path") === "workspace://../outside.txt" && !!panelText(".file-panel-error"), 5000);
  chat.files.refused = panelText(".file-panel-error");
  // An image is shown from the window's asset URL and can be copied.
  if (reference("workspace://notes/窗口图.png")) reference("workspace://notes/窗口图.png").click();
  const image = () => (filePanel() ? filePanel().querySelector(".file-panel-image") : null);
  await waitFor(() => !!image() && image().complete, 5000);
  chat.files.image = image() ? { asset: image().src.startsWith("zarvo-asset://asset/"), width: image().naturalWidth } : null;
  chat.files.imageButtons = filePanel() ? [...filePanel().querySelectorAll("button")].map((b) => b.textContent) : null;
  const copy = filePanel() ? [...filePanel().querySelectorAll("button")].find((b) => b.textContent === "复制图片") : null;
  if (copy) copy.click();
  await waitFor(() => !!panelText(".file-panel-outcome") || !!panelText(".file-panel-error"), 5000);
  chat.files.copied = panelText(".file-panel-outcome") || panelText(".file-panel-error");
  button("新对话").click();
  await waitFor(() => document.querySelector(".chat-main h2").textContent === "对话");
  await send("写一篇长文");
  await waitFor(() => replies().some((r) => r.includes("开始")));
  chat.stopSessionId = openSession();
  chat.streamingBeforeStop = !!document.querySelector(".chat-message.streaming") && !!button("停止");
  if (button("停止")) button("停止").click();
  await waitFor(() => !!document.querySelector(".chat-notice"));
  chat.stopped = (document.querySelector(".chat-notice") || {}).textContent || null;
  chat.stopButtonGone = !button("停止");
  chat.stoppedReply = replies();
  chat.errors = [...document.querySelectorAll(".chat-error-message")].map((e) => e.textContent);
  // A turn the provider refuses shows the error event's message.
  const errorEvents = [];
  const offErrors = bridge.listen("chat:error", (payload) => errorEvents.push(payload && payload.message));
  button("新对话").click();
  await waitFor(() => document.querySelector(".chat-main h2").textContent === "对话");
  await send("这一问会失败", true);
  await waitFor(() => !!document.querySelector(".chat-error"));
  offErrors();
  chat.failure = { shown: [...document.querySelectorAll(".chat-error-message")].map((e) => e.textContent), events: errorEvents,
                   stopButtonGone: !button("停止") };
  chat.sessions = [...document.querySelectorAll(".chat-sessions li button[data-session-id]")].map((b) => b.dataset.sessionId);
  // The saved sessions of an earlier run, used as a person would: listed
  // newest first with the starred one marked; one opened shows its messages,
  // its context usage and a compaction, and a message continues it; the list
  // is searched; one is renamed in place, archived and restored from the
  // archived list; one is deleted after the confirmation; a pasted image and
  // a dropped document go with a message.
  const saved = {};
  const rowButton = (id) => document.querySelector(`.chat-sessions li button[data-session-id="${id}"]`);
  const rowIds = () => [...document.querySelectorAll(".chat-sessions li button[data-session-id]")].map((b) => b.dataset.sessionId);
  const userTexts = () => [...document.querySelectorAll(".chat-message.user")].map((m) => m.firstChild ? m.firstChild.textContent : "");
  await waitFor(() => rowIds().includes("s-saved-a"), 5000);
  saved.listed = rowIds().filter((id) => id.startsWith("s-"));
  saved.starred = [...document.querySelectorAll(".chat-sessions li button[data-session-id]")]
    .filter((b) => !!b.querySelector(".chat-star")).map((b) => b.dataset.sessionId);
  if (rowButton("s-saved-a")) rowButton("s-saved-a").click();
  await waitFor(() => userTexts().length === 5 && document.querySelectorAll(".chat-message.assistant").length === 5, 5000);
  saved.openedTitle = text(".chat-main h2");
  saved.opened = { users: userTexts(), replies: replies() };
  await waitFor(() => /^约 \d+ tokens \/ 阈值 \d+$/.test(text(".chat-usage") || ""), 5000);
  saved.usage = text(".chat-usage");
  if (button("压缩上下文")) button("压缩上下文").click();
  await waitFor(() => !!text(".chat-compaction") && text(".chat-compaction") !== "正在压缩…", 5000);
  saved.compaction = text(".chat-compaction");
  await send("继续保存的会话");
  await waitFor(() => replies().some((r) => r === "继续的回答。"));
  saved.continued = { id: openSession(), lastReply: replies().pop() };
  const search = document.querySelector(".chat-search");
  const typeSearch = (text) => { search.value = text; search.dispatchEvent(new Event("input", { bubbles: true })); };
  typeSearch("会话乙");
  await waitFor(() => rowIds().length === 1);
  saved.searched = rowIds();
  typeSearch("");
  await waitFor(() => rowIds().includes("s-saved-a"));
  await pressSessionTool(rowButton("s-saved-b"), "重命名");
  await waitFor(() => !!document.querySelector(".chat-rename input"));
  const renameBox = document.querySelector(".chat-rename input");
  saved.renameStartsWith = renameBox ? renameBox.value : null;
  if (renameBox) {
    renameBox.value = "改名的会话";
    renameBox.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector(".chat-rename button").click();
  }
  await waitFor(() => rowButton("s-saved-b") && rowButton("s-saved-b").textContent.includes("改名的会话"), 5000);
  saved.renamed = rowButton("s-saved-b") ? rowButton("s-saved-b").textContent : null;
  await pressSessionTool(rowButton("s-saved-b"), "归档");
  await waitFor(() => !rowButton("s-saved-b"), 5000);
  saved.archivedGone = !rowButton("s-saved-b");
  const archivedToggle = document.querySelector(".chat-archived-toggle");
  if (archivedToggle) archivedToggle.click();
  const archivedRow = () => { const t = document.querySelector('.chat-archived-title[data-session-id="s-saved-b"]'); return t ? t.closest("li") : null; };
  await waitFor(() => !!archivedRow(), 5000);
  saved.archivedListed = archivedRow() ? archivedRow().querySelector(".chat-archived-title").textContent : null;
  const restore = archivedRow() ? [...archivedRow().querySelectorAll("button")].find((b) => b.textContent === "恢复") : null;
  if (restore) restore.click();
  await waitFor(() => !archivedRow(), 5000);
  if (document.querySelector(".chat-archived-toggle")) document.querySelector(".chat-archived-toggle").click();
  await waitFor(() => !!rowButton("s-saved-b"), 5000);
  saved.restored = !!rowButton("s-saved-b");
  await pressSessionTool(rowButton("s-saved-c"), "删除");
  await waitFor(() => !!document.querySelector(".chat-confirm"));
  saved.question = text(".chat-confirm p");
  saved.beforeConfirm = !!rowButton("s-saved-c");
  const confirmDelete = [...document.querySelectorAll(".chat-confirm button")].find((b) => b.textContent === "确认删除");
  if (confirmDelete) confirmDelete.click();
  await waitFor(() => !rowButton("s-saved-c"), 5000);
  saved.deleted = !rowButton("s-saved-c");
  saved.listError = text(".chat-sessions .error");
  // Attachments: an image pasted into the draft and a document dropped on
  // the composer become chips, and go with the next message.
  if (rowButton("s-saved-a")) rowButton("s-saved-a").click();
  const composerBox = () => document.querySelector(".chat-composer textarea");
  await waitFor(() => !!composerBox());
  const withData = (type, key, files) => {
    const data = new DataTransfer();
    for (const file of files) data.items.add(file);
    const event = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(event, key, { value: data });
    return event;
  };
  const png = Uint8Array.from(atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="), (c) => c.charCodeAt(0));
  composerBox().dispatchEvent(withData("paste", "clipboardData", [new File([png], "粘贴图.png", { type: "image/png" })]));
  document.querySelector(".chat-composer").dispatchEvent(
    withData("drop", "dataTransfer", [new File(["窗口文档的内容"], "窗口文档.txt", { type: "text/plain" })]));
  const chips = () => [...document.querySelectorAll(".chat-chip")];
  await waitFor(() => chips().length === 2, 5000);
  saved.chips = chips().map((c) => ({ name: c.querySelector(".chat-chip-name").textContent,
                                      kind: c.querySelector(".chat-chip-kind").textContent,
                                      thumbnail: !!c.querySelector(".chat-chip-thumb") }));
  saved.attachError = text(".chat-composer-notice");
  await send("请看附件");
  await waitFor(() => replies().some((r) => r === "收到附件。"));
  saved.chipsAfterSend = chips().length;
  const sentMessages = [...document.querySelectorAll(".chat-message.user")];
  saved.sentFiles = sentMessages.length > 0 ? (sentMessages.pop().querySelector(".chat-message-files") || {}).textContent || null : null;
  chat.saved = saved;
}
// The Archives view, used as a person would: create a profile, open it, add
// a featured sample, and read both lists.
const archives = {};
const archivesLink = navLink("档案");
if (archivesLink) {
  archivesLink.click();
  // Clicks the button when it is there, without waiting for it.
  const click = (label) => { const b = button(label); if (b) b.click(); return !!b; };
  const profileNames = () => [...document.querySelectorAll(".archive-open")].map((b) => b.textContent);
  await waitFor(() => !!document.querySelector(".archive-list li"), 5000);
  field("名称").value = "窗口档案";
  field("平台").value = "小红书";
  click("新建档案");
  await waitFor(() => profileNames().includes("窗口档案"), 5000);
  archives.profiles = profileNames();
  const open = [...document.querySelectorAll(".archive-open")].find((b) => b.textContent === "窗口档案");
  if (open) {
    open.click();
    await waitFor(() => !!field("正文"), 5000);
    field("标题").value = "第一篇";
    field("正文").value = "  样本正文  ";
    document.querySelector(".archive-samples input[type=checkbox]").checked = true;
    click("添加样本");
    await waitFor(() => !!document.querySelector(".archive-samples li strong"), 5000);
    archives.samples = [...document.querySelectorAll(".archive-samples li")].map((li) => ({
      title: (li.querySelector("strong") || {}).textContent || null, excerpt: (li.querySelector("p") || {}).textContent || null }));
  }
}
// A profile edit saved after the profile was deleted elsewhere shows the
// back end's refusal instead of passing for saved.
const archiveRefusal = {};
const profileRow = [...document.querySelectorAll(".archive-list li")]
  .find((li) => (li.querySelector(".archive-open") || {}).textContent === "窗口档案");
if (profileRow) {
  const edit = [...profileRow.querySelectorAll("button")].find((b) => b.textContent === "编辑");
  if (edit) edit.click();
  const listed = await settle(bridge.invoke("ipc_invoke", { channel: "archives:list" }));
  const profile = listed.ok ? listed.value.find((p) => p.name === "窗口档案") : null;
  if (profile) await settle(bridge.invoke("ipc_invoke", { channel: "archives:delete", payload: profile.id }));
  const save = [...document.querySelectorAll("main button")].find((b) => b.textContent === "保存档案");
  if (save) save.click();
  await waitFor(() => !!document.querySelector("main p.error"), 5000);
  archiveRefusal.message = (document.querySelector("main p.error") || {}).textContent || null;
}
// The frame's space switcher, used as a person would: a space created there
// becomes the active one; a switch made elsewhere is followed; the space is
// chosen again in the list, renamed, and deleted after the confirmation,
// which makes the default space active again.
const spaces = {};
const switcher = document.querySelector(".space-switcher");
if (switcher) {
  const switcherButton = (label) => [...switcher.querySelectorAll("button")].find((b) => b.textContent === label);
  const select = () => switcher.querySelector("select");
  const selected = () => (select() && select().selectedIndex >= 0 ? select().options[select().selectedIndex] : null);
  const shown = () => (selected() ? { id: selected().value, name: selected().textContent } : null);
  const activeId = async () => {
    const listed = await settle(bridge.invoke("ipc_invoke", { channel: "spaces:list" }));
    return listed.ok ? listed.value.activeSpaceId : listed.error;
  };
  const typeName = async (name) => {
    await waitFor(() => !!switcher.querySelector("form input"));
    const box = switcher.querySelector("form input");
    if (!box) return;
    box.value = name;
    box.dispatchEvent(new Event("input", { bubbles: true }));
  };
  await waitFor(() => !!selected(), 5000);
  spaces.before = shown();
  const changed = [];
  const offChanged = bridge.listen("space:changed", (payload) => changed.push(payload));
  if (switcherButton("新建")) switcherButton("新建").click();
  await typeName("窗口空间");
  await waitFor(() => switcherButton("创建空间") && !switcherButton("创建空间").disabled);
  if (switcherButton("创建空间")) switcherButton("创建空间").click();
  await waitFor(() => changed.length >= 1 && shown() && shown().name === "窗口空间" && !switcher.querySelector("form"));
  spaces.created = shown();
  spaces.formGone = !switcher.querySelector("form");
  spaces.activeAfterCreate = await activeId();
  const id = spaces.created ? spaces.created.id : "";
  await settle(bridge.invoke("ipc_invoke", { channel: "spaces:switch", payload: { spaceId: "default" } }));
  await waitFor(() => changed.length >= 2 && shown() && shown().id === "default");
  spaces.followed = shown();
  if (select()) {
    select().value = id;
    select().dispatchEvent(new Event("change", { bubbles: true }));
  }
  await waitFor(() => changed.length >= 3 && shown() && shown().id === id);
  spaces.activeAfterChoice = await activeId();
  await waitFor(() => switcherButton("重命名") && !switcherButton("重命名").disabled);
  if (switcherButton("重命名")) switcherButton("重命名").click();
  await waitFor(() => !!switcher.querySelector("form input"));
  spaces.renameStartsWith = (switcher.querySelector("form input") || {}).value || null;
  await typeName("窗口空间·新名");
  if (switcherButton("保存名称")) switcherButton("保存名称").click();
  await waitFor(() => changed.length >= 4 && shown() && shown().name === "窗口空间·新名");
  spaces.renamed = shown();
  // The name is shown by its event before the save's busy state ends.
  await waitFor(() => switcherButton("删除") && !switcherButton("删除").disabled);
  if (switcherButton("删除")) switcherButton("删除").click();
  await waitFor(() => !!switcherButton("确认删除"));
  spaces.question = (switcher.querySelector(".space-confirm p") || {}).textContent || null;
  if (switcherButton("确认删除")) switcherButton("确认删除").click();
  await waitFor(() => changed.length >= 5 && shown() && shown().id === "default");
  offChanged();
  spaces.afterDelete = shown();
  spaces.options = [...switcher.querySelectorAll("option")].map((o) => o.value);
  spaces.activeAfterDelete = await activeId();
  spaces.events = changed;
  spaces.error = (switcher.querySelector(".space-error") || {}).textContent || null;
}
// The Automation view: the default space's work item is listed, a space
// made meanwhile shows its own (none) and the item comes back with the
// default space; its status set to done takes it out of the ready filter.
const work = {};
const automationLink = navLink("自动化");
if (automationLink) {
  automationLink.click();
  const rows = () => [...document.querySelectorAll("main .work-list li")];
  const titles = () => rows().map((li) => (li.querySelector("strong") || li).textContent);
  await waitFor(() => titles().includes("窗口工作项"), 5000);
  work.listed = titles();
  const made = await settle(bridge.invoke("ipc_invoke", { channel: "spaces:create", payload: { name: "工作项空间" } }));
  await waitFor(() => titles().length === 1 && titles()[0] === "（没有工作项）", 5000);
  work.inNewSpace = titles();
  if (made.ok) await settle(bridge.invoke("ipc_invoke", { channel: "spaces:delete", payload: made.value.space.id }));
  await waitFor(() => titles().includes("窗口工作项"), 5000);
  work.back = titles();
  const status = rows().length > 0 ? rows()[0].querySelector("select") : null;
  if (status) {
    status.value = "done";
    status.dispatchEvent(new Event("change", { bubbles: true }));
  }
  await waitFor(() => rows().length > 0 && rows()[0].querySelector("span").textContent.includes(" · 已完成 · "), 5000);
  work.afterDone = rows().length > 0 ? rows()[0].querySelector("span").textContent.split(" · ").slice(0, 2) : null;
  work.statusValue = rows().length > 0 ? rows()[0].querySelector("select").value : null;
  const readyOnly = document.querySelector("main input[type=checkbox]");
  if (readyOnly) {
    readyOnly.checked = true;
    readyOnly.dispatchEvent(new Event("change", { bubbles: true }));
  }
  await waitFor(() => titles().length === 1 && titles()[0] === "（没有工作项）", 5000);
  work.readyAfterDone = titles();
}
// The settings' local assistant service: started from its section on the
// port the store holds, its access token copied whole to the clipboard, a
// health request that a program on this machine makes listed in its log,
// then stopped and started again, and stopped for the end.
const daemon = {};
const settingsLink = navEntries().find((b) => b.textContent === "设置");
if (settingsLink) {
  settingsLink.click();
  const section = () => document.querySelector("main .daemon");
  const click = (label) => {
    const b = section() ? button(label, section()) : null;
    if (b) b.click();
    return !!b;
  };
  const running = () => !!(section() && section().querySelector(".daemon-running"));
  const stopped = () => !!(section() && section().querySelector(".daemon-state strong.muted"));
  await waitFor(() => section() && section().querySelector(".daemon-state"), 5000);
  const notice = () => (section() ? (section().querySelector(".daemon-notice") || {}).textContent : "");
  click("启动");
  daemon.started = await waitFor(() => running() && notice() === "本地助手服务已启动", 5000);
  daemon.state = section() ? section().querySelector(".daemon-state").textContent : null;
  click("复制");
  await waitFor(() => section() && (section().querySelector(".daemon-notice") || {}).textContent === "访问令牌已复制", 5000);
  const copied = await settle(bridge.invoke("ipc_invoke", { channel: "clipboard:read-text" }));
  const token = await settle(bridge.invoke("ipc_invoke", { channel: "assistant:daemon-get-token" }));
  daemon.tokenCopied = copied.ok && token.ok && copied.value === token.value.token && token.value.token.length === 64;
  daemon.tokenShown = section() ? section().innerText.includes(token.ok ? token.value.token : "-") : null;
  const logText = () => [...document.querySelectorAll("main .daemon-log li")].map((li) => li.textContent).join("\n");
  daemon.healthListed = await waitFor(() => logText().includes("GET /api/ipc/health"), 10000);
  click("停止");
  daemon.stopped = await waitFor(() => stopped() && notice() === "本地助手服务已停止", 10000);
  click("启动");
  daemon.restarted = await waitFor(() => running() && notice() === "本地助手服务已启动", 5000);
  daemon.notice = notice();
  click("停止");
  await waitFor(stopped, 10000);
}
// Every view as a person sees it, for the check that none shows a secret;
// each view is read once its answers are in.
const screens = {};
for (const entry of navEntries()) {
  const label = entry.textContent;
  entry.click();
  await sleep(300);
  for (let i = 0; i < 60 && [...document.querySelectorAll("main pre")].some((pre) => pre.textContent === "…"); ++i) await sleep(50);
  screens[label] = document.querySelector("main").innerText;
}
// Scripts run only from the page's own files: one written into the page does not run.
const inline = document.createElement("script");
inline.textContent = "window.__inlineScriptRan = true;";
document.body.append(inline);
const policy = { inlineScriptRan: window.__inlineScriptRan === true };
return JSON.stringify({
  bridge: true, title: document.title, lang: document.documentElement.lang,
  root: !!document.getElementById("root"), invoke, missingChannel, unknown, event,
  clipboard: { text: clipText, write: clipboardWrite, read: clipboardRead }, tooDeep, afterDeep, panel, chat, archives,
  spaces, archiveRefusal, work, migration, policy, frame, screens, daemon,
});
