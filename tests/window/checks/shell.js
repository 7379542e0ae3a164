// The page check `--self-test=shell`: a message whose reply runs
// three commands through the shell tool, seen in the chat view's cards.

// Sends a message; the scripted model calls "shell" three times (a printf,
// a command that exits with 3, and one with a ";" that runs as one program).
// Prints each shell card's command, state, exit code, output and what ran.
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
const box = document.querySelector(".chat-composer textarea");
if (!box) return JSON.stringify({ bridge: true, views: true, step: "composer" });
box.value = "运行命令";
box.dispatchEvent(new Event("input", { bubbles: true }));
await waitFor(() => button("发送") && !button("发送").disabled, 5000);
if (button("发送")) button("发送").click();
const finished = () => {
  const cards = Array.from(document.querySelectorAll(".chat-shell"));
  return cards.length === 3 && cards.every((card) => !!card.querySelector(".chat-shell-exit"));
};
await waitFor(finished, 30000);
const cards = Array.from(document.querySelectorAll(".chat-shell")).map((card) => ({
  command: text(".chat-shell-command", card),
  status: text(".chat-shell-status", card),
  exit: text(".chat-shell-exit", card),
  output: text(".chat-shell-output", card),
  ran: text(".chat-shell-ran", card),
}));
return JSON.stringify({ bridge: true, views: true, step: finished() ? "done" : "cards", cards });
