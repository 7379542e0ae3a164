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
out.cardShown = await waitFor(() => !!cardOf(), 30000);
out.preview = cardOf() ? text(".cli-approval-command", cardOf()) : null;
out.permissions = cardOf() ? [...cardOf().querySelectorAll(".cli-approval-permissions li")].map((li) => li.textContent) : [];
out.scopes = cardOf() ? [...cardOf().querySelectorAll(".cli-approval-scopes label")].map((l) => l.textContent) : [];
// The sidebar's 团队 counts the card's docket while it waits, and follows
// its approval here without 团队 being opened.
const teamCount = () => (navLink("团队") || { dataset: {} }).dataset.count || null;
out.teamCountWaiting = (await waitFor(() => teamCount() === "1", 10000)) ? "1" : teamCount();
if (cardOf()) {
  // The session's scope where the card offers it; a card for once offers
  // only that.
  const radios = cardOf().querySelectorAll('input[type="radio"]');
  if (radios.length > 1) radios[1].click();
  await press("批准", cardOf());
}
out.cardGone = await waitFor(() => !cardOf(), 10000);
out.teamCountCleared = await waitFor(() => teamCount() === null, 10000);
out.teamCountAfter = teamCount();
await photo("team-badge-after-chat-approval", navLink("团队"));
// Approved, the command runs: its card shows the run's state and output.
out.step = "ran";
const shellCard = () => document.querySelector("main .chat-transcript .chat-shell");
out.ranAfterApproval = await waitFor(() => !!shellCard() && !!shellCard().querySelector(".chat-shell-exit"), 20000);
out.shellStatus = shellCard() ? text(".chat-shell-status", shellCard()) : null;
out.shellOutput = shellCard() ? text(".chat-shell-output", shellCard()) : null;
out.step = "done";
return JSON.stringify(out);
