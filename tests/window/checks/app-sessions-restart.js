// The page check `--self-test=app-sessions-restart`: after `app-sessions`
// and a restart, the chat's list as a person finds it. Opens 对话, reads
// each group of the app's sessions (its line, then its rows once unfolded)
// and the person's own rows, opens the brand analysis's session from its
// group (its heading, how the app's request is drawn). Prints what it saw.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 15000;
await waitFor(() => !!navLink("对话"), 5000);
const views = !!navLink("对话");
if (!views) return JSON.stringify({ bridge: true, views });
const out = { bridge: true, views, step: "list" };

try {
  navLink("对话").click();
  const group = (owner) => document.querySelector(`.chat-sessions .chat-owner-group[data-owner="${owner}"]`);
  await waitFor(() => !!group("brand") && !!group("wander"), 15000);
  out.groups = {};
  for (const owner of ["brand", "wander"]) {
    const toggle = () => (group(owner) ? group(owner).querySelector(".chat-owner-toggle") : null);
    if (!toggle()) continue;
    const line = toggle().textContent.trim();
    toggle().click();
    await waitFor(() => !!group(owner).querySelector(".chat-session-open"), 5000);
    const rows = [...group(owner).querySelectorAll(".chat-session-open")];
    out.groups[owner] = { line, rows: rows.map((b) => b.textContent.trim()) };
  }
  out.personRows = [...document.querySelectorAll(".chat-session-list > li .chat-session-open")]
    .map((b) => b.textContent.trim());

  out.step = "open";
  const brandRow = () => (group("brand") ? group("brand").querySelector(".chat-session-open") : null);
  const brandId = brandRow() ? brandRow().dataset.sessionId : "";
  if (brandRow()) brandRow().click();
  const active = () => document.querySelector(".chat-sessions .chat-session-open.active");
  await waitFor(() => !!active() && active().dataset.sessionId === brandId &&
    document.querySelectorAll(".chat-transcript .chat-message").length >= 2, 15000);
  const row = active();
  const request = document.querySelector(".chat-transcript .chat-message");
  out.opened = {
    rowGroup: row && row.closest(".chat-owner-group") ? row.closest(".chat-owner-group").dataset.owner : null,
    heading: text(".chat-main h2"),
    requestWho: request ? text(".chat-message-who", request) : null,
  };

  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
