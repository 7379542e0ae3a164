// The page check `--self-test=chat-file-reference`: a chat tool card that
// names files by paths relative to the workspace, each opened from the card
// as a person would, with what its panel says.

// Sends a message; the scripted model reads `expected` files by relative
// paths. Opens each card's first file reference and reports its panel: the
// title, facts, text and error.
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
const box = document.querySelector(".chat-composer textarea");
if (!box) return JSON.stringify({ bridge: true, views: true, step: "composer" });
box.value = "看看这些文件";
box.dispatchEvent(new Event("input", { bubbles: true }));
await press("发送");
const cardsOf = () => [...document.querySelectorAll(".chat-tool")].filter((card) => !!card.querySelector(".file-reference"));
await waitFor(() => cardsOf().length === expected, 30000);
const panels = [];
for (const card of cardsOf()) {
  const reference = card.querySelector(".file-reference");
  reference.click();
  const panel = () => card.querySelector(".file-panel");
  await waitFor(() => !!panel() && (!!panel().querySelector(".file-panel-head") || !!panel().querySelector(".file-panel-error")), 10000);
  panels.push({
    reference: reference.textContent,
    title: text(".file-panel-title", card),
    facts: text(".file-panel-facts", card),
    text: text(".file-panel-text", card),
    error: text(".file-panel-error", card),
  });
  if (typeof panelPhoto !== "undefined" && panels.length === 1) await photo(panelPhoto, panel());
}
return JSON.stringify({ bridge: true, views: true, step: panels.length === expected ? "done" : "cards", panels });
