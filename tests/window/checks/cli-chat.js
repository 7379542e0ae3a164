// The page check `--self-test=cli-chat`: a message whose reply runs
// a command that asks for the network through the shell tool. The approval
// card shows in the chat of that session and is approved there by click
// (for the session where the card offers it).
pollMs = 25;
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: !!bridge, views: false });
await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
const out = { bridge: true, views: true, step: "composer" };
const box = document.querySelector(".chat-composer textarea");
if (!box) return JSON.stringify(out);
box.value = "访问本地服务";
box.dispatchEvent(new Event("input", { bubbles: true }));
await press("发送");
out.step = "card";
const cardOf = () => document.querySelector("main .chat-transcript .cli-approval");
const shellCard = () => document.querySelector("main .chat-transcript .chat-shell");
const shellEnded = () => !!shellCard() && !!shellCard().querySelector(".chat-shell-exit");
// A command the app does not ask for runs at once: its card ends instead.
out.cardShown = (await waitFor(() => !!cardOf() || shellEnded(), 30000)) && !!cardOf();
out.preview = cardOf() ? text(".cli-approval-command", cardOf()) : null;
out.permissions = cardOf() ? [...cardOf().querySelectorAll(".cli-approval-permissions li")].map((li) => li.textContent) : [];
out.scopes = cardOf() ? [...cardOf().querySelectorAll(".cli-approval-scopes label")].map((l) => l.textContent) : [];
// What the card and the command's tool card say in the open, without what
// waits behind 详情 and without the command itself.
const openText = (node) => {
  if (!node) return null;
  const copy = node.cloneNode(true);
  copy.querySelectorAll("details, pre").forEach((d) => d.remove());
  return copy.textContent;
};
if (out.cardShown) await waitFor(() => !!document.querySelector("main .chat-transcript .chat-shell-escalation"), 5000);
out.cardOpen = openText(cardOf());
out.shellOpen = openText(document.querySelector("main .chat-transcript .chat-shell"));
out.statement = cardOf() ? text(".cli-approval-statement", cardOf()) : null;
out.refuse = cardOf() ? text(".cli-approval-refuse", cardOf()) : null;
out.details = cardOf() ? [...cardOf().querySelectorAll("details li")].map((li) => li.textContent) : [];
if (typeof cardPhoto !== "undefined") await photo(cardPhoto, "main .chat-transcript");
// The sidebar's 团队 counts the card's docket while it waits, and follows
// its approval here without 团队 being opened.
const teamCount = () => (navLink("团队") || { dataset: {} }).dataset.count || null;
out.teamCountWaiting = (await waitFor(() => teamCount() === "1", 10000)) ? "1" : teamCount();
// A command longer than its box: what the card says of it and which
// scopes it lets be chosen before and after 展开全文, and whether the box
// then shows it whole.
const scopeStates = () =>
  [...cardOf().querySelectorAll(".cli-approval-scopes label")].map((l) => ({
    label: l.textContent, disabled: l.querySelector("input").disabled }));
if (typeof readWhole !== "undefined" && cardOf()) {
  out.longNote = text(".cli-approval-long", cardOf());
  out.scopesBeforeReading = scopeStates();
  const pre = cardOf().querySelector(".cli-approval-command");
  out.clippedBefore = pre.scrollHeight > pre.clientHeight + 2;
  await photo("cli-approval-long-command", cardOf());
  await press("展开全文", cardOf());
  await waitFor(() => !cardOf().querySelector(".cli-approval-long"), 5000);
  const opened = cardOf().querySelector(".cli-approval-command");
  out.clippedAfter = opened.scrollHeight > opened.clientHeight + 2;
  out.lines = opened.textContent.split("\n").length;
  out.lastLine = opened.textContent.split("\n").pop();
  out.scopesAfterReading = scopeStates();
  await photo("cli-approval-long-command-whole", cardOf());
}
if (cardOf()) {
  // The session's scope where the card offers it; a card for once offers
  // only that.
  const radios = cardOf().querySelectorAll('input[type="radio"]');
  if (radios.length > 1) radios[1].click();
  // A run that would leave this computer is refused instead (with the
  // reason typed, where the test gives one).
  if (typeof denyReason !== "undefined") type("拒绝理由", denyReason);
  await press(typeof denyCard !== "undefined" ? "拒绝" : "批准", cardOf());
}
out.cardGone = await waitFor(() => !cardOf(), 10000);
out.teamCountCleared = await waitFor(() => teamCount() === null, 10000);
out.teamCountAfter = teamCount();
await photo("team-badge-after-chat-approval", navLink("团队"));
// Approved, the command runs: its card shows the run's state and output.
out.step = "ran";
if (typeof denyCard !== "undefined") {
  // Refused, the command's card says so, and no longer that it waits.
  await waitFor(() => !!shellCard() && text(".chat-shell-status", shellCard()) !== "等待批准", 10000);
  out.shellStatus = shellCard() ? text(".chat-shell-status", shellCard()).trim() : null;
  out.shellWaiting = shellCard() ? text(".chat-shell-escalation", shellCard()) : null;
  out.shellRefusal = shellCard() ? text(".chat-shell-refusal", shellCard()) : null;
  if (typeof shellPhoto !== "undefined") await photo(shellPhoto, "main .chat-transcript");
  out.step = "done";
  return JSON.stringify(out);
}
out.ranAfterApproval = await waitFor(() => !!shellCard() && !!shellCard().querySelector(".chat-shell-exit"), 20000);
out.shellStatus = shellCard() ? text(".chat-shell-status", shellCard()).trim() : null;
out.shellOutput = shellCard() ? text(".chat-shell-output", shellCard()) : null;
out.shellOffline = shellCard() ? text(".chat-shell-offline", shellCard()) : null;
if (typeof shellPhoto !== "undefined") await photo(shellPhoto, "main .chat-transcript");
out.step = "done";
return JSON.stringify(out);
