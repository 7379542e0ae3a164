// The page check `--self-test=routed-query`.

// Sends "查一下三条笔记" as a routed query with real subagents, approves the
// planner's request under its row, waits for the reply and the finished
// panel and reads the turn.
// with: routed_turn_helpers.js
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
