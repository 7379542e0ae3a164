// The page check `--self-test=knowledge-unread`: a home whose folders an
// earlier version added, as a person finds it after the update. Opens
// 知识库 → 文档源 and reads each source's row (its file count, and why it is
// not read, with its button); opens 索引 and reads each source's scope;
// presses 确认读取 on the row that has it, and follows both tabs until the
// confirmed folder is read. Then deletes the first source (删除 → 确认删除),
// leaves the view for 对话, comes back and reads the list and its notices.
// with: index_idle_helpers.js
// with: index_helpers.js
out.startupIdle = !!(await idle(30000));
const tab = (label) => [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === label);
const rows = () => [...document.querySelectorAll(".knowledge-source")];
const rowOf = (id) => document.querySelector(`.knowledge-source[data-source-id="${id}"]`);
const readRow = (row) => row && ({
  name: text(".knowledge-source-name", row),
  count: text(".knowledge-source-count", row),
  reason: text(".knowledge-not-read-reason", row),
  buttons: [...row.querySelectorAll("button")].map((b) => b.textContent.trim()),
});
const scopeOf = (id) => document.querySelector(`.knowledge-scope[data-scope-id="${id}"]`);
const readScope = (scope) => scope && ({
  status: text(".knowledge-scope-status", scope),
  files: text(".knowledge-scope-files", scope),
  reason: text(".knowledge-not-read-reason", scope),
  buttons: [...scope.querySelectorAll(".knowledge-not-read button")].map((b) => b.textContent.trim()),
});
const openSources = async (count = sourceIds.length) => {
  location.hash = "#knowledge";
  await waitFor(() => !!tab("文档源"), 10000);
  tab("文档源").click();
  await waitFor(() => rows().length >= count, 15000);
};
await openSources();
out.before = Object.fromEntries(sourceIds.map((id) => [id, readRow(rowOf(id))]));
await photo("knowledge-unread-sources", ".knowledge-sources");
await openIndexTab();
await waitFor(() => sourceIds.every((id) => !!scopeOf(id)), 15000);
out.scopesBefore = Object.fromEntries(sourceIds.map((id) => [id, readScope(scopeOf(id))]));
await photo("knowledge-unread-index", ".knowledge-scopes");

// 确认读取 on the row that has it, in 文档源.
await openSources();
const waiting = sourceIds.find((id) => readRow(rowOf(id))?.buttons.includes("确认读取"));
out.confirmed = waiting || null;
if (waiting) {
  button("确认读取", rowOf(waiting)).click();
  await waitFor(() => !text(".knowledge-not-read-reason", rowOf(waiting)), 15000);
  out.confirmNotice = text(".knowledge-source-notice", rowOf(waiting));
}
out.after = Object.fromEntries(sourceIds.map((id) => [id, readRow(rowOf(id))]));
await idle(30000);
await openIndexTab();
await waitFor(() => sourceIds.every((id) => readScope(scopeOf(id))?.status === "完成"), 30000);
out.scopesAfter = Object.fromEntries(sourceIds.map((id) => [id, readScope(scopeOf(id))]));

// 删除 → 确认删除 of the first source, then away to 对话 and back.
await openSources();
const first = rowOf(sourceIds[0]);
button("删除", first).click();
await waitFor(() => !!button("确认删除", first));
button("确认删除", first).click();
// The row may leave with the list read again on the change's event, before
// the deletion's own answer brings its line.
await waitFor(() => !rowOf(sourceIds[0]) && !!text(".knowledge-source-removed"), 15000);
out.removedNotice = text(".knowledge-source-removed");
await photo("knowledge-source-removed", ".knowledge-sources");
out.listedAfterDelete = rows().map((row) => row.dataset.sourceId);
navLink("对话").click();
await waitFor(() => !document.querySelector(".knowledge-tabs"), 5000);
await openSources(sourceIds.length - 1);
// The list as the view reads it anew: the deleted source no longer in it
// (on a list that keeps it, the wait ends at its limit and reads it).
await waitFor(() => rows().length === sourceIds.length - 1 && !document.querySelector(".knowledge-source.deleted"), 5000);
out.listedAgain = rows().map((row) => row.dataset.sourceId);
out.greyedAgain = document.querySelectorAll(".knowledge-source.deleted").length;
out.noticesAgain = [...document.querySelectorAll(".knowledge-sources .knowledge-notice")].map((p) => p.textContent);
out.step = "done";
return JSON.stringify(out);
