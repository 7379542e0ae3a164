// The page check of `zarvo --self-test=cli`: the 命令行 view used as a person
// would, running a command and approving one that asks for the network.
#pragma once

namespace zarvo {

// Opens "命令行", runs `printf` with its argument typed in its own field and
// reads the output and status the view shows, then runs `curl` against a
// local address: the runtime asks for approval, the card shows the command,
// 批准 is clicked with the default scope, the card closes, and the execution
// is read back through the channel. Prints what each step showed.
inline constexpr const char* kCliSelfTestScript = R"JS(
pollMs = 25;
const ask = (channel, payload) => bridge.invoke("ipc_invoke", { channel, payload });
await waitFor(() => !!navLink("命令行"), 5000);
if (!navLink("命令行")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("命令行").click();
await waitFor(() => !!document.querySelector("main .cli"), 5000);
const out = { bridge: true, views: true, step: "start" };
const steps = async () => {
  out.step = "run";
  type("程序", "printf");
  type("参数（每行一个）", "hello %s\nwindow");
  await press("运行");
  out.outputShown = await waitFor(() => (text("main .cli-run-output") || "").includes("hello window"), 15000);
  out.output = text("main .cli-run-output");
  await waitFor(() => text("main .cli-run-status") === "completed", 10000);
  out.status = text("main .cli-run-status");

  out.step = "approval";
  type("程序", "curl");
  type("参数（每行一个）", "http://127.0.0.1:9/");
  await press("运行");
  out.cardShown = await waitFor(() => !!document.querySelector("main .cli-approval"), 15000);
  const card = document.querySelector("main .cli-approval");
  out.preview = text(".cli-approval-command", card);
  out.scopeChecked = card ? [...card.querySelectorAll('input[type="radio"]')].findIndex((r) => r.checked) : -1;
  out.runStatus = text("main .cli-run-status");
  const escalationId = card ? card.dataset.escalation : "";
  const executionId = (document.querySelector("main .cli-execution") || { dataset: {} }).dataset.execution || "";
  if (card) await press("批准", card);
  out.cardGone = await waitFor(() => !document.querySelector("main .cli-approval"), 10000);
  out.escalationId = escalationId;
  const snapshot = await ask("cli-runtime:get-execution", { executionId });
  out.execution = snapshot && snapshot.execution ? snapshot.execution.status : null;
  out.escalation = snapshot && snapshot.escalation ? snapshot.escalation.status : null;
  out.notice = text("main .cli-approvals .cli-notice");
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
)JS";

}  // namespace zarvo
