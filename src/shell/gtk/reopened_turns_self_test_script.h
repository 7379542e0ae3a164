// The page checks of `zarvo --self-test=routed-query` and
// `--self-test=reopened-turns`: a routed query with 真实子代理 as it shows
// live, then the same session and a turn cut off by the program's end as
// they show after a restart.
#pragma once

namespace zarvo {

// What both checks read of the open session: the route line, the 子代理
// panel's rows, the person's messages, the replies and the failure boxes.
inline constexpr const char* kReadTurnHelpers = R"JS(
const readTurn = () => {
  const rows = [...document.querySelectorAll(".chat-transcript .chat-subagents .subagent-row")];
  return {
    route: text(".chat-transcript .chat-route-head"),
    panels: document.querySelectorAll(".chat-transcript .chat-subagents").length,
    rows: rows.map((row) => ({
      role: text(".subagent-role", row), stage: text(".subagent-stage", row), status: row.dataset.status,
      summary: text(".subagent-summary", row), docket: text(".subagent-docket", row),
    })),
    asked: [...document.querySelectorAll(".chat-message.user")].map((m) => m.firstChild ? m.firstChild.textContent : ""),
    replies: [...document.querySelectorAll(".chat-message.assistant")].map((m) => m.textContent),
    errors: [...document.querySelectorAll(".chat-error-message")].map((e) => e.textContent),
    retry: [...document.querySelectorAll(".chat-error")].some((e) => !!button("重试", e)),
  };
};
const askedShown = (question) =>
  [...document.querySelectorAll(".chat-message.user")].some((m) => m.textContent.includes(question));
)JS";

// Sends "查一下三条笔记" as a routed query with real subagents, approves the
// planner's request under its row, waits for the reply and the finished
// panel and reads the turn.
inline constexpr const char* kRoutedQuerySelfTestBody = R"JS(
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "send" };
const switchOn = async (label) => {
  for (let tries = 0; tries < 5 && !(field(label) || {}).checked; ++tries) {
    if (field(label) && !field(label).disabled) field(label).click();
    await waitFor(() => !!field(label) && field(label).checked);
  }
  return !!field(label) && field(label).checked;
};
const rows = () => [...document.querySelectorAll(".chat-transcript .chat-subagents .subagent-row")];
navLink("对话").click();
await waitFor(() => !!document.querySelector(".chat-composer textarea"));
out.switches = (await switchOn("路由执行")) && (await switchOn("真实子代理"));
const composer = document.querySelector(".chat-composer");
const box = composer.querySelector("textarea");
box.value = "查一下三条笔记";
box.dispatchEvent(new Event("input", { bubbles: true }));
await press("发送", composer);
const asking = () => rows().find((row) => !!button("批准", row));
out.asked = await waitFor(() => !!asking(), 60000);
if (!out.asked) return JSON.stringify(out);
await press("批准", asking());
out.step = "reply";
out.replied = await waitFor(() => [...document.querySelectorAll(".chat-message.assistant")]
  .some((m) => m.textContent.includes("综合答复")), 60000);
out.panelDone = await waitFor(() => rows().length === 3 && rows().every((row) => row.dataset.status !== "running"), 30000);
// The route line comes with the query's answer, after the streamed reply.
out.routeShown = await waitFor(() => !!text(".chat-transcript .chat-route-head"), 30000);
out.live = readTurn();
out.step = "done";
return JSON.stringify(out);
)JS";

// After a restart: opens the routed query's session from the list and reads
// it, then opens "秋天的诗" (whose turn the program's end cut off), reads
// it, presses 重试 and waits for the reply.
inline constexpr const char* kReopenedTurnsSelfTestBody = R"JS(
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
)JS";

}  // namespace zarvo
