// The page check `--self-test=team-cli-docket`: a command's approval as
// 团队 → 审批 shows it.

// Sends a message whose reply runs a command that asks for the network;
// once its card shows in the chat, opens 团队 → 审批 and reads the command's
// docket: its heading, what it says in the open and behind 详情, the scope
// it may be granted (its label, its choices, the one chosen); approves it
// there; then reads the command's run in the chat. Prints what it saw.
pollMs = 25;
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: !!bridge, views: false });
await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
const out = { bridge: true, views: true, step: "composer" };
try {
  const box = document.querySelector(".chat-composer textarea");
  box.value = "访问本地服务";
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送");
  out.step = "card";
  out.cardShown = await waitFor(() => !!document.querySelector("main .chat-transcript .cli-approval"), 30000);

  out.step = "docket";
  navLink("团队").click();
  await waitFor(() => !!document.querySelector("main .team-tabs"), 10000);
  button("审批", document.querySelector("main .team-tabs")).click();
  const docket = () => document.querySelector("main .team-docket");
  await waitFor(() => !!docket(), 15000);
  const openText = (element) => {
    const copy = element.cloneNode(true);
    copy.querySelectorAll("details, select").forEach((d) => d.remove());
    return copy.textContent;
  };
  out.heading = text(".team-docket-title", docket());
  out.open = openText(docket());
  out.detail = [...docket().querySelectorAll("details")].map((d) => d.textContent).join("\n");
  const select = docket().querySelector("select");
  out.scopeLabel = select ? (select.closest("label") ? text(".field-label", select.closest("label")) : null) : null;
  out.scopeChoices = select ? [...select.options].map((o) => o.textContent) : [];
  out.scopeChosen = select ? select.options[select.selectedIndex].textContent : null;
  await photo("team-cli-docket", docket());
  await press("批准", docket());
  out.docketGone = await waitFor(() => !docket(), 10000);

  out.step = "ran";
  navLink("对话").click();
  const shellCard = () => document.querySelector("main .chat-transcript .chat-shell");
  out.ranAfterApproval = await waitFor(() => !!shellCard() && !!shellCard().querySelector(".chat-shell-exit"), 20000);
  out.shellOutput = shellCard() ? text(".chat-shell-output", shellCard()) : null;
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
