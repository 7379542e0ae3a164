// Signed out on the first start, the person signs in by typing the code
// their phone received, chats (a Markdown reply), registers a folder in the
// knowledge view and follows its indexing in the 索引 tab, names it with "#"
// in the composer and asks the chat about it (the model searches the folder
// the reference names and cites the hit, whose quote opens),
// adds the everything MCP server through the form and switches it on, has
// the chat call its echo tool, adds a memory the chat then uses, and stops
// a long reply midway; then, each in a new chat, approves a command the
// model runs on its card and sends a routed query with real subagents whose
// reviews wait in 团队. Prints what each step showed.
// with: new_user_helpers.js
// A turn: the message typed and sent, then the wait until it has ended.
const ask = async (message) => {
  const sent = userMessages().length;
  await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
  const box = document.querySelector(".chat-composer textarea");
  box.value = message;
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送");
  await waitFor(() => userMessages().length > sent, 5000);
  return waitFor(() => !running() && !!document.querySelector(".chat-composer textarea") &&
                       !!button("发送") && replies().length > 0, 30000);
};
const steps = async () => {
  // First start: the chat, and its notice that the sign-in is missing.
  out.step = "first start";
  await waitFor(() => !!document.querySelector(".chat-signin-notice"), 10000);
  out.opened = (document.querySelector("nav > button.active") || {}).textContent || null;
  out.signInNotice = !!document.querySelector(".chat-signin-notice");

  // Sign-in by typing the phone number and the received code.
  out.step = "sign in";
  await openView("账号", "main .account");
  await waitFor(() => text(".account-status") === "状态：未登录", 5000);
  type("手机号", setup.phone || "");
  await press("获取验证码");
  let code = "";
  for (let i = 0; i < 300 && code === ""; ++i) {
    code = await readWorkspaceFile("inbox/sms.txt");
    if (code === "") await sleep(100);
  }
  type("验证码", code);
  await press("登录");
  await waitFor(() => !!document.querySelector(".account-name"), 15000);
  out.signedIn = text(".account-status");
  out.accountName = text(".account-name");

  // A chat whose reply is Markdown.
  out.step = "markdown chat";
  await openView("对话", ".chat-composer");
  out.noticeAfterSignIn = !(await waitFor(() => !document.querySelector(".chat-signin-notice"), 5000));
  out.markdownTurnEnded = await ask(setup.markdownQuestion);
  const first = replies()[0];
  out.markdown = first ? {
    heading: text(".markdown h2", first),
    strong: [...first.querySelectorAll(".markdown strong")].map((s) => s.textContent),
    items: first.querySelectorAll(".markdown li").length,
    code: text(".markdown code", first),
    rawMarks: first.textContent.includes("**") || first.textContent.includes("## "),
  } : null;
  out.session = activeSession();

  // The folder registered in the knowledge view, and its indexing followed
  // in the 索引 tab until the index is idle with the folder's files.
  out.step = "register folder";
  await openView("知识库", ".knowledge-tabs");
  const tab = (label) => [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === label);
  tab("文档源").click();
  await waitFor(() => !!field("文件夹路径"), 5000);
  type("文件夹路径", setup.folder || "");
  type("文档源名称", "Brand Docs");
  await press("登记文件夹");
  await waitFor(() => !!document.querySelector(".knowledge-source-answer"), 10000);
  out.sourceAnswer = text(".knowledge-source-answer");
  out.step = "indexing";
  tab("索引").click();
  await waitFor(() => !!document.querySelector(".knowledge-dashboard-overall, .knowledge-dashboard-error"), 10000);
  const scopeCard = () => [...document.querySelectorAll(".knowledge-scope")]
    .find((s) => (text(".knowledge-scope-name", s) || "").includes("Brand Docs"));
  const lane = (card, id) => card && card.querySelector(`.knowledge-lane[data-lane="${id}"]`);
  const phase = () => text(".knowledge-index-phase");
  // The run shows while it works (the test's visual model holds it at the
  // picture until the page has said so).
  out.sawWorking = await waitFor(() => phase() === "正在索引" || phase() === "等待开始" ||
                                        text(".knowledge-dashboard-status .knowledge-index-value") === "索引中", 30000);
  out.phaseWorking = phase();
  const card = scopeCard();
  out.lanesWorking = card ? [...card.querySelectorAll(".knowledge-lane")].map((l) => text(".knowledge-lane-count", l)) : null;
  await settle(bridge.invoke("ipc_send", {
    channel: "debug:ui-log", payload: { scope: "new-user", event: "index-working", payload: "" } }));
  let idle = null;
  for (let waited = 0; waited < 40000 && !idle; waited += 250) {
    const status = await bridge.invoke("knowledge_get_index_status", {}).catch(() => null);
    idle = status && !status.isBuilding && status.pendingCount === 0 ? status : null;
    if (!idle) await sleep(250);
  }
  out.indexIdle = !!idle;
  // Then the tab shows the finished run with every file of the folder.
  const files = `${setup.folderFiles} / ${setup.folderFiles}`;
  out.indexSettled = await waitFor(() => {
    const card = scopeCard();
    return !!idle && phase() === "已结束" && !!card &&
      text(".knowledge-lane-count", lane(card, "discovery")) === files &&
      text(".knowledge-lane-count", lane(card, "canonical_parse")) === files &&
      text(".knowledge-lane-status", lane(card, "text_index")) === "完成" &&
      text(".knowledge-lane-status", lane(card, "citation_anchor")) === "完成";
  }, 30000);
  out.phaseAtEnd = phase();
  const settled = scopeCard();
  out.scope = settled ? {
    files: text(".knowledge-scope-files", settled),
    lanes: [...settled.querySelectorAll(".knowledge-lane")].map((l) => ({
      lane: l.dataset.lane, count: text(".knowledge-lane-count", l), status: text(".knowledge-lane-status", l) })),
  } : null;

  // A plain chat question the model answers from the folder.
  out.step = "knowledge question";
  await openView("对话", ".chat-composer");
  await waitFor(() => activeSession() === out.session, 5000);
  // The folder named with "#" in the composer, as a person points at it.
  const draftBox = document.querySelector(".chat-composer textarea");
  draftBox.focus();
  draftBox.value = "#Brand";
  draftBox.dispatchEvent(new Event("input", { bubbles: true }));
  const choice = () => [...document.querySelectorAll(".knowledge-picker-choice")]
    .find((c) => text(".knowledge-picker-title", c) === "Brand Docs");
  await waitFor(() => !!choice());
  out.pickerKind = choice() ? text(".knowledge-picker-kind", choice()) : null;
  if (choice()) choice().click();
  await waitFor(() => !!document.querySelector(".chat-chip-knowledge"), 5000);
  out.knowledgeChip = text(".chat-chip-knowledge .chat-chip-name");
  out.draftAfterPick = draftBox.value;
  out.pickerClosed = !document.querySelector(".knowledge-picker");
  const toolsBefore = toolCards().length;
  const repliesBefore = replies().length;
  out.knowledgeTurnEnded = await ask(setup.knowledgeQuestion);
  out.chipsAfterSend = document.querySelectorAll(".chat-chip-knowledge").length;
  out.sameSession = activeSession() === out.session;
  out.knowledgeTools = toolCards().slice(toolsBefore).map((c) => ({
    head: text(".chat-tool-head", c), target: text(".chat-tool-target", c), count: text(".chat-tool-count", c),
    output: text(".chat-tool-output", c) }));
  const answer = replies().length > repliesBefore ? replies()[replies().length - 1] : null;
  out.knowledgeReply = replyText(answer);
  // The reply's citation opens the quote it stands on.
  const citations = answer ? [...answer.querySelectorAll(".chat-citation")] : [];
  out.citations = citations.map((c) => c.textContent);
  if (citations[0]) citations[0].click();
  await waitFor(() => !!answer && !!answer.querySelector(".chat-quote-text, .chat-quote-error"), 10000);
  out.quoteHead = answer ? text(".chat-quote-head", answer) : null;
  out.quote = answer ? text(".chat-quote-text", answer) : null;
  out.quoteError = answer ? text(".chat-quote-error", answer) : null;

  // The everything server added through the MCP form and switched on through
  // the dialog that shows what would run.
  out.step = "mcp server";
  await openView("MCP", ".mcp-add");
  enter("名称", "everything");
  enter("程序", "node");
  const args = field("参数");
  if (args) {
    args.value = (setup.mcpArgs || []).join("\n");
    args.dispatchEvent(new Event("input", { bubbles: true }));
  }
  await press("保存");
  const server = () => [...document.querySelectorAll(".mcp-server")].find((s) => text(".mcp-server-name", s) === "everything");
  await waitFor(() => !!server(), 10000);
  out.mcpStatusBefore = server() ? text(".mcp-status", server()) : null;
  // Switched on as soon as the view lets it be.
  const toggle = () => document.querySelector('main [aria-label="启用 everything"]');
  await waitFor(() => !!toggle() && !toggle().disabled, 10000);
  if (toggle()) toggle().click();
  await waitFor(() => !!document.querySelector(".mcp-dialog"), 5000);
  out.mcpDialogProgram = text(".mcp-dialog-program");
  await press("允许并启动");
  await waitFor(() => (text(".mcp-status", server()) || "").startsWith("已连接"), 30000);
  out.mcpStatus = server() ? text(".mcp-status", server()) : null;
  out.mcpNotice = text(".mcp-notice");

  // The chat calls the server's echo tool.
  out.step = "mcp chat";
  await openView("对话", ".chat-composer");
  const echoToolsBefore = toolCards().length;
  out.echoTurnEnded = await ask(setup.echoQuestion);
  out.echoTools = toolCards().slice(echoToolsBefore).map((c) => ({
    head: text(".chat-tool-head", c), output: text(".chat-tool-output", c), answer: text(".chat-tool-answer", c) }));
  out.echoReply = replyText(replies()[replies().length - 1]);

  // A memory added in the Memory view, then the chat's question it answers.
  out.step = "memory";
  await openView("记忆", "main .memory");
  type("记忆内容", setup.memory || "");
  await press("添加");
  const memoryListed = () => [...document.querySelectorAll("main .memory-list .memory-content")]
    .some((c) => c.textContent === setup.memory);
  out.memoryAdded = await waitFor(memoryListed, 10000);
  await openView("对话", ".chat-composer");
  out.memoryTurnEnded = await ask(setup.memoryQuestion);
  out.memoryReply = replyText(replies()[replies().length - 1]);

  // A long reply stopped midway.
  out.step = "stop";
  const sent = userMessages().length;
  const box = document.querySelector(".chat-composer textarea");
  box.value = setup.longQuestion;
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送");
  const streaming = () => document.querySelector(".chat-transcript .chat-message.assistant.streaming");
  out.streamed = await waitFor(() => userMessages().length > sent && !!streaming() &&
                                     streaming().querySelectorAll(".markdown li").length >= setup.itemsBeforeStop, 20000);
  const shownBeforeStop = streaming() ? streaming().querySelectorAll(".markdown li").length : 0;
  await press("停止");
  out.stoppedNotice = await waitFor(() => [...document.querySelectorAll(".chat-transcript .chat-notice")]
    .some((n) => n.textContent === "已停止生成") && !running(), 10000);
  out.itemsBeforeStop = shownBeforeStop;
  const stopped = replies()[replies().length - 1];
  out.itemsAfterStop = stopped ? stopped.querySelectorAll(".markdown li").length : 0;
  out.stoppedText = stopped ? stopped.textContent : null;
  out.lastKinds = lastKinds();
  out.userMessages = userMessages();

  // In a new chat, a command the model runs asks for the network: approved
  // on its card, it runs once and its card shows the output.
  out.step = "command";
  await press("新对话");
  await waitFor(() => !document.querySelector(".chat-session-open.active") && userMessages().length === 0, 5000);
  out.commandTurnEnded = await ask(setup.commandQuestion);
  out.commandSession = activeSession();
  const approvalCard = () => document.querySelector("main .chat-transcript .cli-approval");
  out.commandCardShown = await waitFor(() => !!approvalCard(), 15000);
  out.commandPreview = approvalCard() ? text(".cli-approval-command", approvalCard()) : null;
  if (approvalCard()) await press("批准", approvalCard());
  out.commandCardGone = await waitFor(() => !approvalCard(), 10000);
  const shellCard = () => document.querySelector("main .chat-transcript .chat-shell");
  out.commandRan = await waitFor(() => !!shellCard() && !!shellCard().querySelector(".chat-shell-exit"), 20000);
  out.commandStatus = shellCard() ? text(".chat-shell-status", shellCard()) : null;
  out.commandOutput = shellCard() ? text(".chat-shell-output", shellCard()) : null;
  // The model hears of the approved run in a turn of its own.
  out.commandFollowUp = await waitFor(() => !running() && replies().some((r) => replyText(r) === setup.commandFollowUpReply), 30000);

  // A routed query with real subagents, in another new chat: the children's
  // completion claims wait for the person's review, named in the chat and
  // counted on 团队.
  out.step = "routed";
  await press("新对话");
  await waitFor(() => !document.querySelector(".chat-session-open.active") && userMessages().length === 0, 5000);
  const switchOn = async (label) => {
    for (let tries = 0; tries < 5 && !(field(label) || {}).checked; ++tries) {
      if (field(label) && !field(label).disabled) field(label).click();
      await waitFor(() => !!field(label) && field(label).checked, 2000);
    }
    return !!field(label) && field(label).checked;
  };
  out.routedOn = await switchOn("路由执行");
  out.realOn = await switchOn("真实子代理");
  out.routedTurnEnded = await ask(setup.routedQuestion);
  out.routedReply = await waitFor(() => replies().some((r) => replyText(r) === setup.routedReply), 30000);
  const panel = () => document.querySelector(".chat-transcript .chat-subagents");
  await waitFor(() => !!panel() && panel().querySelectorAll(".subagent-row").length === 3, 10000);
  out.subagentRoles = panel() ? [...panel().querySelectorAll(".subagent-row")].map((row) => row.dataset.role) : [];
  const pending = () => document.querySelector(".chat-main .chat-pending-decisions");
  out.decisionsShown = await waitFor(() => (text(".chat-pending-text", pending()) || "").startsWith("3 项决定等待你处理"), 15000);
  out.teamCount = (navLink("团队") || { dataset: {} }).dataset.count || null;
  out.step = "done";
};
await Promise.race([steps(), sleep(230000)]);
return JSON.stringify(out);
