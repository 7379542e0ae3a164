// The page check `--self-test=command-tool`: the chat view's cards of
// the in-app command tool ("workflow"), with the store's model answering.

// Stores two memories, then sends a message whose reply calls the command
// tool four times: "memory.search" (its card shows the action, the count and
// the JSON behind 详情), a command line and a deferred action (their cards
// say in words that the call did not finish, its code and hint behind
// 详情) and "approval.request", whose card shows the docket with
// its time left until 批准 is clicked and the wait ends "resolved"; a second
// one, never answered, ends in its timeout. Prints
// what each card showed.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start" };
const cards = () => [...document.querySelectorAll(".chat-transcript .chat-workflow")];
const card = (action) => cards().find((c) => c.dataset.action === action);
const steps = async () => {
  out.step = "memories";
  for (const content of ["露营装备清单：帐篷和睡袋", "露营地点推荐：湖边营地"]) {
    const added = await settle(bridge.invoke("ipc_invoke", { channel: "memory:add", payload: { content } }));
    if (!added.ok) out.addError = added.error;
  }
  out.step = "send";
  navLink("对话").click();
  await waitFor(() => !!document.querySelector(".chat-composer textarea"));
  const box = document.querySelector(".chat-composer textarea");
  box.value = "查一下露营的记忆，然后请我确认";
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送", document.querySelector(".chat-composer"));

  out.step = "search";
  out.searchDone = await waitFor(() => !!card("memory.search") && text(".workflow-status", card("memory.search")) === "完成");
  const search = card("memory.search");
  out.searchAction = text(".workflow-action", search);
  out.searchCount = text(".workflow-count", search);
  out.detailsClosed = !search.querySelector(".workflow-details").open;
  search.querySelector(".workflow-details summary").click();
  await waitFor(() => search.querySelector(".workflow-details").open);
  out.detailsOpen = search.querySelector(".workflow-details").open;
  out.detailsHold = (text(".workflow-json", search) || "").includes("湖边营地");

  out.step = "refusals";
  await waitFor(() => !!card("app_cli.command") && !!text(".workflow-error-code", card("app_cli.command")));
  out.commandAction = text(".workflow-action", card("app_cli.command"));
  out.commandLine = text(".workflow-command", card("app_cli.command"));
  out.commandCode = text(".workflow-error-code", card("app_cli.command"));
  await waitFor(() => !!card("mcp.enable") && !!text(".workflow-error-code", card("mcp.enable")));
  out.deferredCode = text(".workflow-error-code", card("mcp.enable"));
  out.deferredHint = text(".workflow-error-hint", card("mcp.enable"));
  // What a failed call's card says in the open, and what its 详情 hold.
  const shown = (c) => {
    const copy = c.cloneNode(true);
    copy.querySelectorAll("details").forEach((d) => d.remove());
    return copy.textContent.replace(/\s+/g, " ").trim();
  };
  const detail = (c) => [...c.querySelectorAll("details")].map((d) => d.textContent).join("\n");
  for (const [key, action] of [["command", "app_cli.command"], ["deferred", "mcp.enable"]]) {
    out[`${key}Head`] = text(".chat-tool-head", card(action)).replace(/\s+/g, " ").trim();
    out[`${key}Shown`] = shown(card(action));
    out[`${key}Detail`] = detail(card(action));
  }
  await photo("chat-command-failed", card("app_cli.command"));

  out.step = "approval";
  out.docketShown = await waitFor(() => !!card("approval.request") && !!button("批准", card("approval.request")));
  const approval = card("approval.request");
  out.approvalStatus = text(".workflow-status", approval);
  out.docketTitle = text(".workflow-docket-title", approval);
  out.docketSummary = text(".workflow-docket-summary", approval);
  out.docketBody = text(".workflow-docket-body", approval);
  out.timeLeft = text(".workflow-time-left", approval);
  await press("批准", approval);
  out.resolved = await waitFor(() => !!approval.querySelector(".workflow-approval-outcome"));
  const outcome = approval.querySelector(".workflow-approval-outcome");
  out.outcomeStatus = outcome ? outcome.dataset.status : null;
  out.outcomeText = outcome ? outcome.textContent : null;
  out.buttonsGone = !button("批准", approval);
  const unanswered = () => cards().filter((c) => c.dataset.action === "approval.request")[1];
  out.timedOut = await waitFor(() => !!unanswered() &&
    !!unanswered().querySelector(".workflow-approval-outcome[data-status='timeout']"));
  out.timeoutTitle = unanswered() ? text(".workflow-docket-title", unanswered()) : null;
  out.timeoutText = unanswered() ? text(".workflow-approval-outcome", unanswered()) : null;
  out.replied = await waitFor(() =>
    [...document.querySelectorAll(".chat-message.assistant")].some((m) => m.textContent.includes("已获批准")));
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
