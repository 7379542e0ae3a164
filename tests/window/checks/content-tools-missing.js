// The page check `--self-test=content-tools-missing`: the views that show
// videos and PDFs on a machine without a working bubblewrap. Opens 媒体库
// over a prepared video and reads what it says about the missing tool, then
// 知识库 and its tabs, counting the lines that say it. Once the index has
// been through the folder `papers` (its PDF unread for want of the tool),
// opens 知识库 anew and reads what the folder's row in 文档源 and its scope
// in 索引 say, its lanes and the whole index's among them.
// with: index_idle_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("媒体库"), 5000);
if (!navLink("媒体库")) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true };
const missing = () => [...document.querySelectorAll(".content-tools-missing")].map((p) => p.textContent);
navLink("媒体库").click();
await waitFor(() => !!document.querySelector("main .media-item") && missing().length > 0, 15000);
out.mediaTitles = [...document.querySelectorAll("main .media-item .media-title")].map((e) => e.textContent);
out.media = missing();
await photo("media-no-bubblewrap", ".content-tools-missing");
navLink("知识库").click();
await waitFor(() => !!document.querySelector(".knowledge-tabs") && missing().length > 0, 15000);
out.knowledge = missing();
const tab = (label) => [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === label);
out.knowledgeTabs = {};
for (const label of ["目录", "文档源", "索引"]) {
  tab(label).click();
  await waitFor(() => tab(label).classList.contains("active"), 5000);
  out.knowledgeTabs[label] = missing().length;
}
await photo("knowledge-no-bubblewrap", ".content-tools-missing");

out.indexIdle = !!(await idle(60000));
navLink("对话").click();
await waitFor(() => !document.querySelector(".knowledge-tabs"), 5000);
navLink("知识库").click();
await waitFor(() => !!document.querySelector(".knowledge-tabs"), 10000);
const partly = (part) => part?.querySelector(".knowledge-partly-read")?.textContent ?? null;
const row = () => document.querySelector('.knowledge-source[data-source-id="papers"]');
tab("文档源").click();
await waitFor(() => !!partly(row()), 15000);
out.sourceRow = { partlyRead: partly(row()), notRead: row()?.querySelector(".knowledge-not-read-reason")?.textContent ?? null };
out.sourcesNotices = missing().length;
await photo("knowledge-no-bubblewrap-source", '.knowledge-source[data-source-id="papers"]');
const scope = () => document.querySelector('.knowledge-scope[data-scope-id="papers"]');
tab("索引").click();
await waitFor(() => !!partly(scope()), 15000);
out.scope = { partlyRead: partly(scope()), status: scope()?.querySelector(".knowledge-scope-status")?.textContent ?? null };
// Each lane's words, in the scope and for the whole index above it.
const laneWords = (part) => [...(part?.querySelectorAll(".knowledge-lane") ?? [])].map((li) =>
  `${li.querySelector(".knowledge-lane-label")?.textContent} ${li.querySelector(".knowledge-lane-status")?.textContent}`);
out.scope.lanes = laneWords(scope());
out.overallLanes = laneWords(document.querySelector(".knowledge-dashboard-lanes"));
out.overallStatus = text(".knowledge-dashboard-status .knowledge-index-value");
out.indexNotices = missing().length;
await photo("knowledge-no-bubblewrap-scope", '.knowledge-scope[data-scope-id="papers"]');
out.step = "done";
return JSON.stringify(out);
