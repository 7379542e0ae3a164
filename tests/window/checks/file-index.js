// After the start-up index run: opens "#knowledge", its 索引 tab, and reads
// the whole index and the scope of the advisor "窗口成员" with its lanes.
// with: index_idle_helpers.js
// with: index_helpers.js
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
