// The page check `--self-test=routed-approvals`: routed queries with
// 真实子代理 in a row, each in a new chat, whose planner asks under its row
// and is approved only after a quiet while, so the query's window call is
// answered long after it was made, once the page calls again. Prints what
// each round showed.
// `rounds` (how many queries it sends) is handed in by the test.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start", rounds: [] };
const composer = () => document.querySelector(".chat-composer");
const routedSwitchOn = async (label) => {
  for (let tries = 0; tries < 5 && !(field(label) || {}).checked; ++tries) {
    if (field(label) && !field(label).disabled) field(label).click();
    await waitFor(() => !!field(label) && field(label).checked);
  }
  return !!field(label) && field(label).checked;
};
const lastPanel = () => [...document.querySelectorAll(".chat-transcript .chat-subagents")].pop();
const panelRows = () => (lastPanel() ? [...lastPanel().querySelectorAll(".subagent-row")] : []);
const replied = (reply) =>
  [...document.querySelectorAll(".chat-message.assistant")].some((m) => m.textContent.includes(reply));
const steps = async () => {
  navLink("对话").click();
  await waitFor(() => !!document.querySelector(".chat-composer textarea"));
  for (let i = 1; i <= rounds; ++i) {
    out.step = "round " + i;
    const round = { round: i };
    out.rounds.push(round);
    await press("新对话");
    round.switches = (await routedSwitchOn("路由执行")) && (await routedSwitchOn("真实子代理"));
    const box = document.querySelector(".chat-composer textarea");
    box.value = "第 " + i + " 次查资料";
    box.dispatchEvent(new Event("input", { bubbles: true }));
    await press("发送", composer());
    const asking = () => panelRows().find((row) => !!button("批准", row));
    round.asked = await waitFor(() => !!asking(), 30000);
    if (!round.asked) return;
    // The person takes a while to decide, and the page says nothing
    // meanwhile: the query's call is answered after the page's calls begin
    // again.
    await sleep(11500);
    await press("批准", asking());
    round.replied = await waitFor(() => replied("综合答复 " + i), 30000);
    round.panelDone = await waitFor(() => panelRows().length === 3 &&
      panelRows().every((row) => row.dataset.status !== "running"));
  }
  const after = await settle(bridge.invoke("ipc_invoke", { channel: "app:get-version" }));
  out.answersAfter = after.ok;
  out.step = "done";
};
await Promise.race([steps(), sleep(40000 * rounds + 20000)]);
return JSON.stringify(out);
