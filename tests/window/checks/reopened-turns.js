// The page check `--self-test=reopened-turns`.

// After a restart: opens the routed query's session from the list and reads
// it, then opens "秋天的诗" (whose turn the program's end cut off), reads
// it, presses 重试 and waits for the reply.
// with: routed_turn_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "routed" };
navLink("对话").click();
await waitFor(() => document.querySelectorAll(".chat-session-open").length > 0, 15000);
const sessionButtons = () => [...document.querySelectorAll(".chat-session-open:not(.chat-session-child)")];
for (const open of sessionButtons()) {
  if (open.textContent.includes("秋天的诗")) continue;
  open.click();
  if (await waitFor(() => askedShown("查一下三条笔记"), 5000)) break;
}
out.routedOpened = askedShown("查一下三条笔记");
await waitFor(() => document.querySelectorAll(".chat-transcript .chat-subagents .subagent-row").length === 3, 15000);
out.reopened = readTurn();

out.step = "cut";
const cut = sessionButtons().find((b) => b.textContent.includes("秋天的诗"));
out.cutListed = !!cut;
if (!cut) return JSON.stringify(out);
cut.click();
await waitFor(() => askedShown("写一首关于秋天的诗") && !!document.querySelector(".chat-error"), 15000);
out.cut = readTurn();
const failure = document.querySelector(".chat-error");
if (failure && button("重试", failure)) {
  out.step = "retry";
  button("重试", failure).click();
  out.retried = await waitFor(() => [...document.querySelectorAll(".chat-message.assistant")]
    .some((m) => m.textContent.includes("秋天来了")), 30000);
  out.afterRetry = readTurn();
}
out.step = "done";
return JSON.stringify(out);
