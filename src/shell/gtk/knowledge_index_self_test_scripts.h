// The page checks of `zarvo --self-test=file-index` and
// `--self-test=index-status`: the knowledge view's 索引 tab used as a person
// would.
#pragma once

#include <string>

namespace zarvo {

// What both checks share: the bridge, the view, the tab, and the wait for
// the index to be idle (no build marked or running).
inline constexpr const char* kKnowledgeIndexCheckPrelude = R"JS(
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("知识库"), 5000);
const views = !!navLink("知识库");
const out = { bridge: true, views };
if (!views) return JSON.stringify(out);
out.startsOnChat = location.hash === "#chat";
const idle = async (limitMs) => {
  for (let waited = 0; waited < limitMs; waited += 250) {
    const status = await bridge.invoke("knowledge_get_index_status", {}).catch(() => null);
    if (status && !status.isBuilding && status.pendingCount === 0) return status;
    await sleep(250);
  }
  return null;
};
const openIndexTab = async () => {
  location.hash = "#knowledge";
  await waitFor(() => !!document.querySelector(".knowledge-tabs"), 5000);
  const tab = [...document.querySelectorAll(".knowledge-tabs button")].find((b) => b.textContent === "索引");
  out.indexTab = !!tab;
  if (tab) tab.click();
  await waitFor(() => !!document.querySelector(".knowledge-dashboard-overall, .knowledge-dashboard-error"), 10000);
};
)JS";

// After the start-up index run: opens "#knowledge", its 索引 tab, and reads
// the whole index and the scope of the advisor "窗口成员" with its lanes.
inline const std::string kFileIndexSelfTestScript = std::string(kKnowledgeIndexCheckPrelude) + R"JS(
const settled = await idle(25000);
out.startupIdle = !!settled;
out.startupError = settled ? settled.lastError : null;
await openIndexTab();
out.dashboardError = text(".knowledge-dashboard-error");
out.overallStatus = text(".knowledge-dashboard-status .knowledge-index-value");
out.overallFiles = text(".knowledge-dashboard-files .knowledge-index-value");
out.overallLanes = [...document.querySelectorAll(".knowledge-dashboard-lanes .knowledge-lane")].map((l) => l.dataset.lane);
const card = () => [...document.querySelectorAll(".knowledge-scope")].find((s) => s.dataset.scopeId.startsWith("advisor:"));
await waitFor(() => !!card(), 5000);
const scope = card();
if (scope) {
  out.scopeId = scope.dataset.scopeId;
  out.scopeName = text(".knowledge-scope-name", scope);
  out.scopeType = text(".knowledge-outcome", scope);
  out.scopeStatus = text(".knowledge-scope-status", scope);
  out.scopeFiles = text(".knowledge-scope-files", scope);
  out.lanes = [...scope.querySelectorAll(".knowledge-lane")].map((l) => ({
    lane: l.dataset.lane,
    label: text(".knowledge-lane-label", l),
    count: text(".knowledge-lane-count", l),
    status: text(".knowledge-lane-status", l),
    failed: text(".knowledge-lane-failed", l),
    metadataOnly: text(".knowledge-lane-metadata", l),
    reason: text(".knowledge-lane-reason", l),
    bar: !!l.querySelector("progress"),
  }));
}
out.scopeNames = [...document.querySelectorAll(".knowledge-scope-name")].map((n) => n.textContent);
return JSON.stringify(out);
)JS";

// Opens the 索引 tab once the index is idle, presses 全量重建, reads the
// confirmation, confirms, and follows the status bar until the build has
// ended: its progress, phase, last indexed time before and after, and error.
inline const std::string kIndexStatusSelfTestScript = std::string(kKnowledgeIndexCheckPrelude) + R"JS(
out.startupIdle = !!(await idle(25000));
await openIndexTab();
const bar = () => document.querySelector(".knowledge-index-status");
await waitFor(() => !!text(".knowledge-index-last .knowledge-index-value"), 5000);
const phase = () => text(".knowledge-index-phase");
out.lastBefore = bar() ? bar().dataset.lastIndexed : null;
out.buttons = [...document.querySelectorAll(".knowledge-index-actions button")].map((b) => b.textContent.trim());
button("全量重建").click();
await waitFor(() => !!document.querySelector(".knowledge-rebuild-confirm"));
out.confirmation = text(".knowledge-rebuild-confirm p");
button("确认重建").click();
let sawWorking = false;
const noteWorking = () => {
  if (phase() === "正在索引" || phase() === "等待开始") sawWorking = true;
};
// The rebuild is marked before its request is answered (the notice): from
// then on the back end is idle only once that build, any rerun it asked for
// and any work it set off (a visual check that finds pictures to look at)
// have ended. The bar has come to rest when it shows that end or a later
// state (a last indexed time is never earlier); a changed time alone is no
// end, since a catalog refresh also changes it.
await waitFor(() => { noteWorking(); return !!text(".knowledge-index-notice"); }, 10000);
const ended = await idle(25000);
await waitFor(() => {
  noteWorking();
  return !!ended && !!bar() && phase() === "已结束" &&
    Number(bar().dataset.lastIndexed) >= Number(ended.lastIndexedAt);
}, 10000);
out.sawWorking = sawWorking;
out.notice = text(".knowledge-index-notice");
out.confirmGone = !document.querySelector(".knowledge-rebuild-confirm");
out.phase = phase();
out.percent = text(".knowledge-index-percent");
out.lastAfter = bar() ? bar().dataset.lastIndexed : null;
out.lastShown = text(".knowledge-index-last .knowledge-index-value");
out.lastError = text(".knowledge-index-last-error");
await waitFor(() => text(".knowledge-dashboard-last .knowledge-index-value") === out.lastShown, 5000);
out.dashboardLast = text(".knowledge-dashboard-last .knowledge-index-value");
return JSON.stringify(out);
)JS";

// With the 索引 tab open: tells the test ("debug:ui-log" scope
// "index-check", event "tab-open") to drop files into the registered folder
// "live-docs", waits for the tab to show the folder watcher's run while it
// works (a picture of the drop keeps the run at the visual model until the
// check says "run-seen"), then, without leaving the tab, reads the folder's
// scope once the run has ended.
inline const std::string kIndexLiveSelfTestScript = std::string(kKnowledgeIndexCheckPrelude) + R"JS(
const tell = (event) => settle(bridge.invoke("ipc_send", {
  channel: "debug:ui-log", payload: { scope: "index-check", event, payload: "" } }));
out.startupIdle = !!(await idle(25000));
await openIndexTab();
const card = () => document.querySelector('.knowledge-scope[data-scope-id="live-docs"]');
await waitFor(() => !!card(), 10000);
out.filesBefore = card() ? text(".knowledge-scope-files", card()) : null;
const phase = () => text(".knowledge-index-phase");
const dashboardStatus = () => text(".knowledge-dashboard-status .knowledge-index-value");
await tell("tab-open");
out.sawWorking = await waitFor(() => phase() === "正在索引" || phase() === "等待开始" || dashboardStatus() === "索引中",
                               30000);
out.phaseSeen = phase();
await tell("run-seen");
const ended = await idle(40000);
out.runEnded = !!ended;
const lane = (id) => card() ? card().querySelector(`.knowledge-lane[data-lane="${id}"] .knowledge-lane-count`) : null;
const settledCounts = () => {
  const files = card() ? text(".knowledge-scope-files", card()) : "";
  const discovery = lane("discovery") ? lane("discovery").textContent : "";
  const parse = lane("canonical_parse") ? lane("canonical_parse").textContent : "";
  const n = parseInt(files || "0", 10);
  return n > 1 && discovery === `${n} / ${n}` && parse === `${n} / ${n}`;
};
await waitFor(() => !!ended && phase() === "已结束" && settledCounts(), 15000);
out.filesAfter = card() ? text(".knowledge-scope-files", card()) : null;
out.discoveryAfter = lane("discovery") ? lane("discovery").textContent : null;
out.parseAfter = lane("canonical_parse") ? lane("canonical_parse").textContent : null;
out.overallFiles = text(".knowledge-dashboard-files .knowledge-index-value");
const visual = card() ? card().querySelector('.knowledge-lane[data-lane="visual_index"]') : null;
out.visualReason = visual ? text(".knowledge-lane-reason", visual) : null;
return JSON.stringify(out);
)JS";

}  // namespace zarvo
