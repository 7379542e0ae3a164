// The page check `--self-test=knowledge`: the knowledge view used
// as a person would.

// Opens the knowledge view on its catalog, types a text note (title, text,
// link, author, tags) and imports it (shown as new), imports it again (shown
// as a duplicate and what matched), then deletes it after confirming. Then
// the other tabs: a typed folder ("window-notes" beside the workspace folder,
// which the test made) is registered and shows its file count and samples;
// the search finds its lines, an empty query shows its error, and a search of
// the indexed source the test prepared ("Window Docs") shows anchors, one of
// which opens as its quote; the catalog lists that source and opens its
// detail with its visual blocks and their facts; the registered folder is removed; a
// saved video shows its status and failure text; a data-URL image is
// imported, then reused; the import status shows its answer. Prints what
// each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("知识库"), 5000);
const views = !!navLink("知识库");
const out = { bridge: true, views };
if (!views) return JSON.stringify(out);
out.startsOnChat = location.hash === "#chat";
navLink("知识库").click();
const tab = (label) => [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === label);
await waitFor(() => !!document.querySelector(".knowledge-catalog-total"), 5000);
out.tabs = [...document.querySelectorAll(".knowledge-tabs button")].map((b) => b.textContent);
out.firstTab = text(".knowledge-tabs button.active");
await waitFor(() => document.querySelectorAll(".knowledge-kinds button").length > 1, 5000);
out.catalogError = text(".knowledge-catalog-error");
out.kindTabs = [...document.querySelectorAll(".knowledge-kinds button")].map((b) => b.textContent);
tab("笔记").click();
await waitFor(() => !!document.querySelector(".knowledge-import form"), 5000);
type("标题", "窗口里的笔记");
type("正文", "在窗口中输入的正文 #测试");
type("链接", "https://example.com/window-note");
type("作者", "小明");
type("标签", "窗口, 知识");
await waitFor(() => document.querySelector('main [aria-label="标签"]').value === "窗口, 知识");
await sleep(100);
button("导入").click();
await waitFor(() => !!document.querySelector(".knowledge-answer"), 10000);
out.firstAnswer = text(".knowledge-answer");
out.firstOutcome = text(".knowledge-note .knowledge-outcome");
const row = () => document.querySelector(".knowledge-note");
out.noteId = row() ? row().getAttribute("data-note-id") : null;
await sleep(100);
button("导入").click();
await waitFor(() => text(".knowledge-note .knowledge-outcome") === "重复", 10000);
out.secondAnswer = text(".knowledge-answer");
out.secondOutcome = text(".knowledge-note .knowledge-outcome");
out.matched = text(".knowledge-note .knowledge-matched");
button("删除").click();
await waitFor(() => !!document.querySelector(".knowledge-confirm"));
out.question = text(".knowledge-confirm p");
button("确认删除").click();
await waitFor(() => !!document.querySelector(".knowledge-note.deleted"), 10000);
out.deleted = !!document.querySelector(".knowledge-note.deleted");
out.deleteNotice = text(".knowledge-note-notice");

const settings = await bridge.invoke("ipc_invoke", { channel: "db:get-settings" });
const base = (settings && settings.workspace_dir) || "";
tab("文档源").click();
await waitFor(() => !!document.querySelector('main [aria-label="文件夹路径"]'), 5000);
type("文件夹路径", base + "/window-notes");
await sleep(100);
button("登记文件夹").click();
await waitFor(() => !!document.querySelector(".knowledge-source-answer"), 10000);
out.sourceAnswer = text(".knowledge-source-answer");
out.sourceCount = text(".knowledge-source-count");
out.sourceSamples = document.querySelectorAll(".knowledge-source:first-child .knowledge-samples li").length;

const search = async (query) => {
  type("搜索内容", query);
  await sleep(100);
  const before = document.querySelector(".knowledge-search-summary, .knowledge-search-error");
  document.querySelector(".knowledge-search form button[type=submit]").click();
  await waitFor(() => {
    const now = document.querySelector(".knowledge-search-summary, .knowledge-search-error");
    return !!now && (now !== before || now.textContent !== before.textContent);
  }, 10000);
  await sleep(100);
};
tab("搜索").click();
await waitFor(() => !!document.querySelector('main [aria-label="搜索范围"] option:nth-child(2)'), 5000);
out.searchScopes = [...document.querySelectorAll('main [aria-label="搜索范围"] option')].map((o) => o.textContent);
const scopeBox = document.querySelector('main [aria-label="搜索范围"]');
out.scopeChosen = scopeBox && scopeBox.selectedOptions[0] ? scopeBox.selectedOptions[0].textContent : null;
out.scopeHeight = scopeBox ? Math.round(scopeBox.getBoundingClientRect().height) : null;
out.queryHeight = Math.round(document.querySelector('main [aria-label="搜索内容"]').getBoundingClientRect().height);
await search("");
out.emptySearchError = text(".knowledge-search-error");
// Left at its default, the search covers every source: the folder just
// registered answers too, and the summary says which scopes answered.
await search("x");
out.allSummary = text(".knowledge-search-summary");
out.allHitScopes = [...new Set([...document.querySelectorAll(".knowledge-hit-scope")].map((s) => s.textContent))];
out.chosenWorkspace = choose("搜索范围", "工作区知识文件夹");
await sleep(100);
await search("workspace x");
out.workspaceHits = document.querySelectorAll(".knowledge-hit").length;
out.workspaceHitPath = text(".knowledge-hit-path");
out.chosenFolder = choose("搜索范围", "window-notes · 默认空间");
await sleep(100);
await search("x");
out.folderSummary = text(".knowledge-search-summary");
out.folderHits = document.querySelectorAll(".knowledge-hit").length;
out.folderHitPath = text(".knowledge-hit-path");
out.folderHitLines = text(".knowledge-hit-lines");
out.folderHitSnippet = text(".knowledge-hit-snippet");
out.chosenIndexed = choose("搜索范围", "Window Docs");
await sleep(100);
await search("contract");
out.indexedSummary = text(".knowledge-search-summary");
out.indexedError = text(".knowledge-search-error");
out.indexedHitPath = text(".knowledge-hit-path");
out.indexedHitLines = text(".knowledge-hit-lines");
out.indexedSnippet = text(".knowledge-hit-snippet");
const anchor = document.querySelector(".knowledge-anchor");
out.anchorId = anchor ? anchor.dataset.anchorId : null;
out.anchorLabel = anchor ? anchor.textContent : null;
if (anchor) {
  // Scrolled away first, so the quote has to be brought into view.
  window.scrollTo(0, 0);
  anchor.click();
  await waitFor(() => !!document.querySelector(".knowledge-quote-text, .knowledge-quote-error"), 10000);
  const quote = document.querySelector(".knowledge-quote");
  out.quoteAnchor = (quote || { dataset: {} }).dataset.anchorId || null;
  out.quoteHeading = text(".knowledge-quote h4");
  out.quote = text(".knowledge-quote-text");
  out.quoteError = text(".knowledge-quote-error");
  await sleep(300);
  const box = quote ? quote.getBoundingClientRect() : null;
  out.quoteInView = !!box && box.top >= 0 && box.top < window.innerHeight;
}

tab("目录").click();
await waitFor(() => !!document.querySelector(".knowledge-catalog-total"), 5000);
await waitFor(() => [...document.querySelectorAll(".knowledge-item-open")].some((b) => b.textContent === "Window Docs"), 5000);
out.catalogTitles = [...document.querySelectorAll(".knowledge-item-open")].map((b) => b.textContent);
out.kindTabsAfter = [...document.querySelectorAll(".knowledge-kinds button")].map((b) => b.textContent);
const item = [...document.querySelectorAll(".knowledge-item-open")].find((b) => b.textContent === "Window Docs");
if (item) {
  item.click();
  await waitFor(() => !!document.querySelector(".knowledge-detail-body, .knowledge-detail-error"), 10000);
  out.detailFor = (document.querySelector(".knowledge-detail") || { dataset: {} }).dataset.itemId || null;
  out.detailTitle = text(".knowledge-detail-body .knowledge-note-title");
  out.detailError = text(".knowledge-detail-error");
  out.detailBlocks = document.querySelectorAll(".knowledge-visual-blocks > li").length;
  out.detailBlockText = text(".knowledge-visual-blocks > li > div");
  out.detailFacts = [...document.querySelectorAll(".knowledge-visual-facts li")].map((li) => li.textContent);
}

tab("文档源").click();
await waitFor(() => !!document.querySelector(".knowledge-source"), 5000);
// The first source deleted leaves the list, a line saying what was removed.
const deletedRow = document.querySelector(".knowledge-source");
const deletedId = deletedRow.dataset.sourceId;
out.deletedName = text(".knowledge-source-name", deletedRow);
button("删除", deletedRow).click();
await waitFor(() => !!button("确认删除", deletedRow));
button("确认删除", deletedRow).click();
const listedIds = () => [...document.querySelectorAll(".knowledge-source")].map((row) => row.dataset.sourceId);
await waitFor(() => !listedIds().includes(deletedId) && !!text(".knowledge-source-removed"), 10000);
out.sourceDeleted = !listedIds().includes(deletedId);
out.sourceGreyed = document.querySelectorAll(".knowledge-source.deleted").length;
out.sourceNotice = text(".knowledge-source-removed");

tab("视频").click();
await waitFor(() => !!document.querySelector('main [aria-label="视频 ID"]'), 5000);
type("视频 ID", "windowVideo1");
type("视频标题", "窗口里的视频");
type("视频地址", "https://www.youtube.com/watch?v=windowVideo1");
await sleep(100);
button("保存视频").click();
await waitFor(() => text(".knowledge-video-status") === "失败", 10000);
out.videoTitle = text(".knowledge-video .knowledge-note-title");
out.videoStatus = text(".knowledge-video-status");
out.videoError = text(".knowledge-video-error");

tab("图片").click();
await waitFor(() => !!document.querySelector('main [aria-label="图片来源"]'), 5000);
const importImage = async () => {
  const before = text(".knowledge-image-answer");
  type("图片来源", "data:image/png;base64,iVBORw0KGgo=");
  await sleep(100);
  button("导入图片").click();
  await waitFor(() => !!text(".knowledge-image-answer") && text(".knowledge-image-answer") !== before, 10000);
};
await importImage();
out.imageFirst = text(".knowledge-image .knowledge-outcome");
await importImage();
out.imageRows = document.querySelectorAll(".knowledge-image").length;
out.imageSecond = text(".knowledge-image .knowledge-outcome");
out.imageAnswer = text(".knowledge-image-answer");

tab("导入状态").click();
await waitFor(() => !!document.querySelector(".knowledge-health-error, .knowledge-health"), 10000);
out.healthError = text(".knowledge-health-error");
const healthRow = (name) => {
  const row = [...document.querySelectorAll(".knowledge-health tr")].find((r) => r.querySelector("th")?.textContent === name);
  return row ? row.querySelector("td").textContent : null;
};
out.healthBatch = healthRow("单次批量上限");
out.healthImages = healthRow("图片");
return JSON.stringify(out);
