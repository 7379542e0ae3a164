// The page check `--self-test=shell-cards`: a message whose reply runs
// `expected` commands through the shell tool (the test's scripted model
// names them); waits until each card has ended (an exit code or a failure)
// and prints what each says: its state, output, what ran and its failure.
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
const box = document.querySelector(".chat-composer textarea");
if (!box) return JSON.stringify({ bridge: true, views: true, step: "composer" });
box.value = "运行命令";
box.dispatchEvent(new Event("input", { bubbles: true }));
await press("发送");
const ended = (card) => !!card.querySelector(".chat-shell-exit") || !!card.querySelector(".chat-tool-error");
const finished = () => {
  const cards = Array.from(document.querySelectorAll(".chat-shell"));
  return cards.length === expected && cards.every(ended);
};
await waitFor(finished, 30000);
if (typeof cardsPhoto !== "undefined") await photo(cardsPhoto, "main .chat-transcript");
const cards = Array.from(document.querySelectorAll(".chat-shell")).map((card) => ({
  command: text(".chat-shell-command", card),
  status: (text(".chat-shell-status", card) || "").trim(),
  output: text(".chat-shell-output", card),
  ran: text(".chat-shell-ran", card),
  failure: text(".chat-tool-error-words", card),
}));
return JSON.stringify({ bridge: true, views: true, step: finished() ? "done" : "cards", cards });
