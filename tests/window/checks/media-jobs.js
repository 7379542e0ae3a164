// The page check `--self-test=media-jobs`: the view 生成任务 used as
// a person would, with the fake image endpoint of the test answering.

// Opens 生成任务 (the stored failed job listed with its lead and reason, its
// detail headed by its title and time), submits an image job of three
// pictures as another view would, follows its row (the bar moving, the first
// picture shown), cancels it while the provider is slow (the failed job's
// detail shows no notice of it), retries it and waits for it to finish;
// then reads the names 媒体库 gives the job's pictures, the one the
// cancelled run saved and those the retry asked for. Prints what each step showed.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("生成"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start" };
const row = (id) => document.querySelector(`main .media-jobs-row[data-job-id="${id}"]`);
const rowStatus = (id) => (row(id) || { dataset: {} }).dataset.status || null;
const steps = async () => {
  out.step = "open";
  // The media jobs are the 生成 view's second tab.
  navLink("生成").click();
  await press("生成任务", document.querySelector("main .generation-tabs"));
  await waitFor(() => !!document.querySelector("main .media-jobs-row"), 10000);
  const failed = document.querySelector('main .media-jobs-row[data-status="failed"]');
  out.failedText = failed ? text(".job-failure-words", failed) : null;
  out.failedDetail = failed ? text(".job-failure-detail pre", failed) : null;
  out.alikeWhen = ["media-job-1700000000000", "media-job-1699999400000"]
    .map((id) => (row(id) ? text(".media-jobs-when", row(id)) : null));
  await photo("media-jobs-alike", row("media-job-1700000000000"));
  if (failed) failed.click();
  await waitFor(() => !!document.querySelector("main .media-jobs-detail .media-jobs-heading"), 5000);
  out.detailHeading = text("main .media-jobs-detail .media-jobs-heading");
  out.detailError = text("main .media-jobs-detail .media-jobs-error .job-failure-words");

  out.step = "submit";
  const accepted = await bridge.invoke("ipc_invoke", { channel: "generation:submit-image",
    payload: { prompt: "一只红色的风筝", title: "柚子狐挂件白底图", count: 3 } });
  const id = accepted.jobId;
  out.submitted = typeof id === "string";
  out.appeared = await waitFor(() => !!row(id), 10000);
  const seen = [];
  const noteBar = () => {
    const bar = row(id) && row(id).querySelector(".media-jobs-bar[data-done]");
    const done = bar ? Number(bar.dataset.done) : null;
    if (done !== null && seen[seen.length - 1] !== done) seen.push(done);
  };
  out.firstPicture = await waitFor(() => {
    noteBar();
    const img = row(id) && row(id).querySelector("img.media-jobs-thumb");
    return !!img && img.complete && img.naturalWidth > 0;
  }, 15000);

  out.step = "cancel";
  await press("取消", row(id));
  out.cancelled = await waitFor(() => rowStatus(id) === "cancelled", 15000);
  out.afterCancel = rowStatus(id);
  // The detail still shows the failed job, without the cancelled one's notice.
  out.selectedAfterCancel = (document.querySelector("main .media-jobs-detail") || { dataset: {} }).dataset.jobId || null;
  out.foreignNotice = text("main .media-jobs-detail .media-jobs-notice");

  out.step = "retry";
  await press("重试", row(id));
  out.requeued = await waitFor(() => rowStatus(id) !== "cancelled", 10000);
  out.completed = await waitFor(() => { noteBar(); return rowStatus(id) === "completed"; }, 30000);
  out.barSeen = seen;
  out.pictures = row(id) ? row(id).querySelectorAll("img.media-jobs-thumb").length : 0;
  await photo("media-jobs-retried-completed", row(id));

  out.step = "detail";
  row(id).click();
  await waitFor(() => !!document.querySelector("main .media-jobs-detail .media-jobs-events li"), 5000);
  out.events = [...document.querySelectorAll("main .media-jobs-detail .media-jobs-event-kind")].map((e) => e.textContent);

  out.step = "library";
  navLink("媒体库").click();
  const titles = () => [...document.querySelectorAll("main .media-title")].map((e) => e.textContent)
    .filter((t) => t.startsWith("柚子狐挂件白底图"));
  await waitFor(() => titles().length >= 3, 10000);
  out.libraryTitles = titles();
  await photo("media-library-retried-names", "main");
  out.step = "done";
};
try {
  await steps();
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
