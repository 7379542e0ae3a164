// The page check `--self-test=knowledge-folder-words`: 知识库 → 文档源 with
// folders named by typing. The folder whose path now leads elsewhere: its
// 确认读取 opens the window's own dialog, which says where the path leads,
// and only that dialog's 确认读取 has it read. Then two folders typed in with
// no name (`typedFolders`) are registered, and a folder reached through a
// link in the workspace (`workspaceLink`) is refused: the rows' names and the
// refusal as the view shows them.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("知识库"), 5000);
if (!navLink("知识库")) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true };
const tab = (label) => [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === label);
const rows = () => [...document.querySelectorAll(".knowledge-source")];
const rowOf = (id) => document.querySelector(`.knowledge-source[data-source-id="${id}"]`);
const reasonOf = (row) => text(".knowledge-not-read-reason", row) ?? "";
location.hash = "#knowledge";
await waitFor(() => !!tab("文档源"), 10000);
tab("文档源").click();
await waitFor(() => rows().some((row) => reasonOf(row).includes("通向别处")), 15000);
const moved = rows().find((row) => reasonOf(row).includes("通向别处"));
out.movedReason = moved ? reasonOf(moved) : null;
if (moved) {
  const id = moved.dataset.sourceId;
  button("确认读取", moved).click();
  await waitFor(() => !!rowOf(id)?.querySelector(".knowledge-target-dialog"), 15000);
  const dialog = rowOf(id)?.querySelector(".knowledge-target-dialog");
  out.dialogRole = dialog?.getAttribute("role") ?? null;
  out.dialogPath = text(".knowledge-target-path", dialog);
  // Nothing is read before the dialog's own answer.
  out.unreadWhileAsked = reasonOf(rowOf(id));
  await photo("knowledge-source-leads-elsewhere", rowOf(id));
  if (dialog) button("确认读取", dialog).click();
  await waitFor(() => !reasonOf(rowOf(id)), 15000);
  out.readAfterConfirm = !reasonOf(rowOf(id));
}

out.typed = [];
for (const folder of typedFolders) {
  type("文件夹路径", folder);
  type("文档源名称", "");
  await press("登记文件夹");
  const base = folder.split("/").filter(Boolean).pop();
  await waitFor(() => (text(".knowledge-source-answer") ?? "").includes(`“${base}`) ||
                      !!document.querySelector(".knowledge-source-answer.error"), 15000);
  out.typed.push(text(".knowledge-source-answer"));
}
await waitFor(() => rows().length >= typedFolders.length + 1, 15000);
out.names = rows().map((row) => text(".knowledge-source-name", row));
await photo("knowledge-typed-folders", ".knowledge-sources");

type("文件夹路径", workspaceLink);
await press("登记文件夹");
await waitFor(() => !!document.querySelector(".knowledge-source-answer.error"), 15000);
out.linkRefusal = text(".knowledge-source-answer");
await photo("knowledge-workspace-link-refused", ".knowledge-source-answer");
out.step = "done";
return JSON.stringify(out);
