// The page check `--self-test=team-cli-docket`: a message whose reply runs a
// command that waits for approval; its card shows in the chat. Then 团队 →
// 审批 as a person would read it: the command's docket (its heading, what it
// says in the open and behind 详情, the scope's label, its choices and the
// one chosen) and the task panel's rows; the docket approved there by click
// with the scope as it stands, and the command runs.
pollMs = 25;
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: !!bridge, views: false });
await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
const out = { bridge: true, views: true, step: "composer" };
const box = document.querySelector(".chat-composer textarea");
if (!box) return JSON.stringify(out);
box.value = "下载一个包";
box.dispatchEvent(new Event("input", { bubbles: true }));
await press("发送");
out.step = "card";
const cardOf = () => document.querySelector("main .chat-transcript .cli-approval");
out.cardShown = await waitFor(() => !!cardOf(), 30000);
out.cardTitle = cardOf() ? text("h4", cardOf()) : null;

out.step = "review";
navLink("团队").click();
await waitFor(() => !!document.querySelector("main .team-tabs"), 5000);
button("审批", document.querySelector("main .team-tabs")).click();
const docket = () => document.querySelector("main .team-docket");
out.docketShown = await waitFor(() => !!docket(), 10000);
const item = docket();
if (item) {
  const open = item.cloneNode(true);
  open.querySelectorAll("details").forEach((d) => d.remove());
  out.docketTitle = text(".team-docket-title", item);
  out.docketOpen = open.textContent;
  out.docketDetails = [...item.querySelectorAll("details")].map((d) => d.textContent).join("\n");
  const scope = item.querySelector("select");
  out.scopeLabel = scope ? scope.closest("label")?.textContent.replace(scope.textContent, "").trim() ?? scope.getAttribute("aria-label") : null;
  out.scopeChoices = scope ? [...scope.options].map((o) => o.textContent) : [];
  out.scopeChosen = scope ? scope.options[scope.selectedIndex]?.textContent ?? null : null;
}
out.panel = [...document.querySelectorAll("main .team-panel-item")].map((li) => li.textContent);
await photo("team-review-command-docket", "main .team-review");
if (item) await press("批准", item);
out.docketGone = await waitFor(() => !docket(), 10000);

out.step = "ran";
navLink("对话").click();
const shellCard = () => document.querySelector("main .chat-transcript .chat-shell");
out.ranAfterApproval = await waitFor(() => !!shellCard() && !!shellCard().querySelector(".chat-shell-exit"), 20000);
out.shellOutput = shellCard() ? text(".chat-shell-output", shellCard()) : null;
out.step = "done";
return JSON.stringify(out);
