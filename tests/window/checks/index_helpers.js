// The page checks `--self-test=file-index` and
// `--self-test=index-status`: the knowledge view's 索引 tab used as a person
// would.

// What both checks share: the bridge, the view and the tab (with
// index_idle_helpers.js: the wait for the index to be idle).
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("知识库"), 5000);
const views = !!navLink("知识库");
const out = { bridge: true, views };
if (!views) return JSON.stringify(out);
out.startsOnChat = location.hash === "#chat";
const openIndexTab = async () => {
  location.hash = "#knowledge";
  await waitFor(() => !!document.querySelector(".knowledge-tabs"), 5000);
  const tab = [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === "索引");
  out.indexTab = !!tab;
  if (tab) tab.click();
  await waitFor(() => !!document.querySelector(".knowledge-dashboard-overall, .knowledge-dashboard-error"), 10000);
};
