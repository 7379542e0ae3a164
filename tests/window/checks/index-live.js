// With the 索引 tab open: tells the test ("debug:ui-log" scope
// "index-check", event "tab-open") to drop files into the registered folder
// "live-docs", waits for the tab to show the folder watcher's run while it
// works (a picture of the drop keeps the run at the visual model until the
// check says "run-seen"), then, without leaving the tab, reads the folder's
// scope once the run has ended.
// with: index_idle_helpers.js
// with: index_helpers.js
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
