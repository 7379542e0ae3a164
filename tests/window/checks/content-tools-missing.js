// The page check `--self-test=content-tools-missing`: the views that show
// videos and PDFs on a machine without a working bubblewrap. Opens 媒体库
// over a prepared video and reads what it says about the missing tool, then
// 知识库 and its tabs, counting the lines that say it.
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
out.step = "done";
return JSON.stringify(out);
