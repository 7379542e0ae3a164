// Opens the 索引 tab once the index is idle, presses 全量重建, reads the
// confirmation, confirms, and follows the status bar until the build has
// ended: its progress, phase, last indexed time before and after, and error.
// with: index_idle_helpers.js
// with: index_helpers.js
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
