// The page check `--self-test=session-rows`: the chat's session list clicked
// as a person would, with the pointer resting on the row it clicks.

// For each of three saved sessions and the 漫步 session folded under its
// group: the pointer rests on the row (the page's own :hover rules applied
// to the row and what holds it), and a click at a quarter, the middle and
// three quarters of the row's width lands on what lies there. Each click must
// open that session, never a rename box (nor archive or delete it); then the
// row's tools are opened from its menu button and closed again.
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "list", rows: {} };

// The pointer resting on an element: every rule of the page's style sheets
// that holds ":hover" is copied with a class in its place, and the element
// and each element around it take that class (as :hover marks them).
const hoverMark = "pointer-rests-here";
const copyHoverRules = () => {
  for (const sheet of [...document.styleSheets]) {
    let rules;
    try { rules = [...sheet.cssRules]; } catch (error) { continue; }
    for (const rule of rules)
      if (rule.selectorText && rule.selectorText.includes(":hover"))
        sheet.insertRule(rule.cssText.split(":hover").join(`.${hoverMark}`), sheet.cssRules.length);
  }
};
const rest = (node) => {
  for (const marked of [...document.querySelectorAll(`.${hoverMark}`)]) marked.classList.remove(hoverMark);
  for (let at = node; at && at.classList; at = at.parentElement) at.classList.add(hoverMark);
};

const rowButton = (id) => document.querySelector(`.chat-sessions li button[data-session-id="${id}"]`);
const openId = () => (document.querySelector(".chat-session-open.active") || { dataset: {} }).dataset.sessionId || null;
const steps = async () => {
  await waitFor(() => !!rowButton("s-row-a"), 15000);
  copyHoverRules();
  const toggle = document.querySelector('.chat-owner-group[data-owner="wander"] .chat-owner-toggle');
  out.wanderGroup = toggle ? toggle.textContent : null;
  if (toggle) toggle.click();
  await waitFor(() => !!rowButton("session_wander_row"), 5000);
  for (const id of ["s-row-a", "s-row-b", "s-row-c", "session_wander_row"]) {
    out.step = `row ${id}`;
    const seen = { hits: [], opened: [], renameBox: false, gone: false };
    for (const share of [0.25, 0.5, 0.75]) {
      // Another session is open first, so each click has to open this one.
      const other = ["s-row-a", "s-row-b", "s-row-c"].find((candidate) => candidate !== id && rowButton(candidate));
      if (other) rowButton(other).click();
      if (other) await waitFor(() => openId() === other, 5000);
      const row = rowButton(id) ? rowButton(id).closest(".chat-session-row") : null;
      if (!row) break;
      rest(row);
      const box = row.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width * share, box.top + box.height / 2);
      const onTitle = !!hit && !!hit.closest(`button[data-session-id="${id}"]`);
      seen.hits.push(onTitle ? "title" : hit ? (hit.textContent || hit.tagName).trim() : null);
      if (hit) hit.click();
      await waitFor(() => openId() === id || !!document.querySelector(".chat-rename"), 5000);
      seen.opened.push(openId());
      // A click that archived or deleted the row leaves nothing to click again.
      if (!rowButton(id)) {
        seen.gone = true;
        break;
      }
      if (document.querySelector(".chat-rename input")) {
        seen.renameBox = true;
        document.querySelector(".chat-rename input").dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
        await waitFor(() => !document.querySelector(".chat-rename"), 5000);
      }
    }
    // The row's tools are one press away, from the menu beside its title.
    const li = rowButton(id) ? rowButton(id).closest("li") : null;
    const menu = li ? li.querySelector(".chat-session-menu") : null;
    if (menu) menu.click();
    await waitFor(() => !!li && li.querySelectorAll(".chat-session-tools button").length > 0, 5000);
    seen.tools = li ? [...li.querySelectorAll(".chat-session-tools button")].map((b) => b.textContent) : [];
    if (menu) menu.click();
    await waitFor(() => !!li && li.querySelectorAll(".chat-session-tools button").length === 0, 5000);
    seen.toolsClosed = !!li && li.querySelectorAll(".chat-session-tools button").length === 0;
    out.rows[id] = seen;
  }
  // What each row reads, for rows that must tell themselves apart.
  out.rowTexts = {};
  for (const id of ["s-new-a", "s-new-b", "s-cut", "s-cut-zh", "s-row-a"]) out.rowTexts[id] = rowButton(id) ? rowButton(id).textContent : null;
  out.rowTips = {};
  for (const id of ["s-new-a", "s-cut"]) out.rowTips[id] = rowButton(id) ? rowButton(id).title : null;
  await photo("chat-rows-told-apart", rowButton("s-new-a"));
  rest(null);
  out.step = "done";
};
try {
  await steps();
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
