// The page check `--self-test=knowledge-folder`: a folder added to 知识库
// through the system's folder dialog, as a person adds one.

// Opens 知识库 → 文档源 and presses 选择文件夹; the test answers the folder
// dialog that opens with the folder it made (`folder`, handed over by the
// test). Reads the registration line that follows and the name and file
// count of the source's row in the list. The test types into a dialog it
// cannot read back: a pick that registered another folder (keys GTK took
// before its dialog was ready) is removed as a person removes it and the
// folder picked again, at most three times.
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("知识库"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open", picks: [] };
navLink("知识库").click();
const tab = (label) => [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === label);
await waitFor(() => !!tab("文档源"), 10000);
tab("文档源").click();
const answer = () => text(".knowledge-source-answer") || "";
const listed = () => [...document.querySelectorAll(".knowledge-source:not(.deleted)")];
for (let pick = 0; pick < 3; ++pick) {
  out.step = "dialog";
  out.pressed = await press("选择文件夹");
  await waitFor(() => answer() === "", 5000);
  // The dialog waits for the test's keyboard, which waits for a busy machine.
  await waitFor(() => answer() !== "", 120000);
  out.answer = answer();
  out.step = "list";
  await waitFor(() => listed().length > 0, 15000);
  const row = listed()[0];
  const root = row ? text(".knowledge-small", row) : null;
  out.picks.push(root);
  if (!row || root === folder) break;
  button("删除", row).click();
  await waitFor(() => !!button("确认删除", row));
  button("确认删除", row).click();
  await waitFor(() => listed().length === 0, 15000);
}
out.sources = listed().map((row) => text(".knowledge-source-name", row));
out.counts = listed().map((row) => text(".knowledge-source-count", row));
await photo("knowledge-registered", ".knowledge-source-answer");
out.step = "done";
return JSON.stringify(out);
