// The chat's session list on a home of 10,000 saved sessions, used as a
// person would: the newest rows come first, a page at a time, and scrolling
// to the end of the list brings the next page; a search finds sessions far
// below every row shown so far; one found opens with its messages, is
// renamed in place and found again by its new name; another is deleted after
// the confirmation; clearing the search shows the newest rows again, the
// renamed one first.
// with: session_list_helpers.js
pollMs = 20;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "list" };
const steps = async () => {
  const rowIds = () => [...document.querySelectorAll(".chat-session-list li button[data-session-id]")].map((b) => b.dataset.sessionId);
  const rowButton = (id) => document.querySelector(`.chat-session-list li button[data-session-id="${id}"]`);
  await waitFor(() => rowIds().length > 0, 20000);
  out.firstPage = rowIds().length;
  out.newest = rowIds().slice(0, 2);
  out.step = "scroll";
  const list = document.querySelector(".chat-sessions");
  for (let page = 0; page < 2; ++page) {
    const before = rowIds().length;
    list.scrollTop = list.scrollHeight;
    list.dispatchEvent(new Event("scroll"));
    await waitFor(() => rowIds().length > before, 5000);
  }
  out.afterScrolls = rowIds().length;
  out.scrolledInOrder = rowIds().every((id, i) => id === `session-${1700000009999 - i}`);
  out.step = "search";
  const search = document.querySelector(".chat-search");
  const typeSearch = (value) => { search.value = value; search.dispatchEvent(new Event("input", { bubbles: true })); };
  typeSearch("会话 123");
  await waitFor(() => rowIds().length === 11, 5000);
  out.searched = rowIds();
  out.step = "open";
  if (rowButton("session-1700000000123")) rowButton("session-1700000000123").click();
  await waitFor(() => document.querySelectorAll(".chat-message.user").length === 1, 10000);
  out.openedTitle = text(".chat-main h2");
  await waitFor(() => document.querySelectorAll(".chat-message.assistant").length === 1, 5000);
  out.openedMessages = [...document.querySelectorAll(".chat-message")].map((m) => m.textContent.trim());
  out.step = "rename";
  await pressSessionTool(rowButton("session-1700000000123"), "重命名");
  await waitFor(() => !!document.querySelector(".chat-rename input"), 5000);
  const box = document.querySelector(".chat-rename input");
  if (box) {
    box.value = "改名的旧会话";
    box.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector(".chat-rename button").click();
  }
  typeSearch("改名的旧");
  await waitFor(() => rowIds().length === 1 && rowButton("session-1700000000123").textContent.includes("改名的旧会话"), 5000);
  out.renamedFound = rowIds();
  out.step = "delete";
  typeSearch("会话 1234");
  await waitFor(() => rowIds().length === 1, 5000);
  await pressSessionTool(rowButton("session-1700000001234"), "删除");
  await waitFor(() => !!document.querySelector(".chat-confirm"), 5000);
  const confirmDelete = [...document.querySelectorAll(".chat-confirm button")].find((b) => b.textContent === "确认删除");
  if (confirmDelete) confirmDelete.click();
  await waitFor(() => rowIds().length === 0, 5000);
  out.deletedGone = rowIds().length === 0 && text(".chat-sessions .chat-note");
  out.step = "clear";
  typeSearch("");
  await waitFor(() => rowIds().length === out.firstPage, 5000);
  out.cleared = { rows: rowIds().length, newest: rowIds().slice(0, 2) };
  out.listError = text(".chat-sessions .error");
  out.step = "done";
};
await steps().catch((error) => { out.error = String(error); });
return JSON.stringify(out);
