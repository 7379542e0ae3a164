// The page check `--self-test=generation`: the view 生成 used as a
// person would, with the fake image endpoint of the test answering.

// Opens 生成, asks for a video (no video service is configured: the Chinese
// refusal shows), then for two pictures with 立即生成 (their previews load),
// then submits a job with 提交任务 and follows its row until it completes;
// then a job the provider fails (its count, heading and Chinese reason) and
// one whose reference lies outside the workspace; then 立即生成 while the
// provider fails, a job whose every try fails followed while it retries, and
// that job read in 生成任务.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("生成"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start" };
const steps = async () => {
  out.step = "open";
  navLink("生成").click();
  await waitFor(() => !!field("描述"), 10000);

  out.step = "refusal";
  type("描述", "海边的日出");
  choose("类型", "视频");
  await press("立即生成");
  await waitFor(() => !!document.querySelector("main .generation-direct-notice.error"), 15000);
  out.refusal = text("main .generation-direct-notice .job-failure-words");
  out.refusalDetail = text("main .generation-direct-notice .job-failure-detail pre");

  out.step = "direct";
  choose("类型", "图片");
  choose("数量", "2");
  await press("立即生成");
  out.previews = await waitFor(() => {
    const imgs = [...document.querySelectorAll("main .generation-direct img.generation-image")];
    return imgs.length === 2 && imgs.every((img) => img.complete && img.naturalWidth > 0);
  }, 20000);

  out.step = "job";
  choose("数量", "1");
  await press("提交任务");
  out.jobShown = await waitFor(() => !!document.querySelector("main .generation-job"), 10000);
  out.completed = await waitFor(() => {
    const job = document.querySelector("main .generation-job");
    return !!job && job.dataset.status === "completed";
  }, 30000);
  out.jobPicture = await waitFor(() => {
    const img = document.querySelector("main .generation-job img.generation-image");
    return !!img && img.complete && img.naturalWidth > 0;
  }, 10000);
  // The new run shows its own results alone.
  out.earlierDirect = document.querySelectorAll("main .generation-direct img").length;

  // The provider fails the second picture of the next job: the box keeps the
  // job's own count and says why in Chinese, the raw answer behind 详情.
  out.step = "failure";
  const jobOf = () => document.querySelector("main .generation-job");
  const firstId = jobOf().dataset.jobId;
  type("描述", "雨后的街道");
  choose("数量", "2");
  await press("提交任务");
  out.failed = await waitFor(() => {
    const job = jobOf();
    return !!job && job.dataset.jobId !== firstId && ["failed", "dead_lettered"].includes(job.dataset.status);
  }, 60000);
  out.failedCount = text("main .generation-job .generation-job-count");
  out.failedHeading = text("main .generation-job .generation-job-heading");
  out.failedWords = text("main .generation-job .job-failure-words");
  out.failedDetail = text("main .generation-job .job-failure-detail pre");
  out.detailFolded = !document.querySelector("main .generation-job .job-failure-detail").open;

  // A reference outside the workspace can never be read: the job ends at
  // once, failed, without the retries a passing failure gets.
  out.step = "refused";
  const failedId = jobOf().dataset.jobId;
  choose("数量", "1");
  type("参考图", "/etc/hostname");
  await press("提交任务");
  await waitFor(() => {
    const job = jobOf();
    return !!job && job.dataset.jobId !== failedId && ["failed", "dead_lettered"].includes(job.dataset.status);
  }, 60000);
  out.refusedStatus = jobOf().dataset.status;
  out.refusedWords = text("main .generation-job .job-failure-words");

  // 立即生成 while the provider fails: one worded reason, its raw text once
  // behind 详情.
  out.step = "direct-failure";
  type("参考图", "");
  await press("立即生成");
  await waitFor(() => !!document.querySelector("main .generation-direct-notice.error"), 30000);
  out.directFailure = text("main .generation-direct-notice .job-failure-words");
  out.directDetail = text("main .generation-direct-notice .job-failure-detail pre");

  // A job whose every try fails: while it waits to try again, the box says
  // it retries after a failure, until it gives up.
  out.step = "retrying";
  type("描述", "雾中的灯塔");
  const shownBeforeId = jobOf() ? jobOf().dataset.jobId : null;
  await press("提交任务");
  let retryingSeen = null;
  const ended = (job) => ["failed", "dead_lettered"].includes(job.dataset.status);
  const watch = (untilRetrying) => () => {
    const job = jobOf();
    if (!job || job.dataset.jobId === shownBeforeId || job.dataset.jobId === failedId) return false;
    if (job.dataset.retrying !== undefined && !retryingSeen) {
      retryingSeen = { state: text("strong", job), note: text(".generation-job-retry", job) };
      if (untilRetrying) return true;
    }
    return ended(job);
  };
  await waitFor(watch(true), 60000);
  if (retryingSeen) await photo("generation-job-retrying", jobOf());
  out.gaveUp = await waitFor(watch(false), 60000);
  out.retrying = retryingSeen;
  const retriedId = jobOf().dataset.jobId;

  // That job in 生成任务: its events and log lines in the person's words.
  out.step = "job-detail";
  await press("生成任务", document.querySelector("main .generation-tabs"));
  const failedRow = () => document.querySelector(`main .media-jobs-row[data-job-id="${retriedId}"]`);
  await waitFor(() => !!failedRow(), 15000);
  if (failedRow()) failedRow().click();
  await waitFor(() => document.querySelectorAll("main .media-jobs-detail .media-jobs-events li").length > 0, 15000);
  // The list's row follows the job's updates: until it shows the job ended,
  // the raw answer is still behind the detail pane's 详情.
  await waitFor(() => !!failedRow() && ["failed", "dead_lettered"].includes(failedRow().dataset.status), 15000);
  const pane = document.querySelector("main .media-jobs-detail");
  out.detailEvents = [...pane.querySelectorAll(".media-jobs-events li")].map((li) => li.textContent);
  out.detailLogs = [...pane.querySelectorAll(".media-jobs-logs li")].map((li) => li.textContent);
  out.detailRawShown = pane.querySelectorAll(".job-failure-detail").length;
  out.rowRawShown = failedRow() ? failedRow().querySelectorAll(".job-failure-detail").length : null;
  out.rowFailureWords = failedRow() ? text(".job-failure-words", failedRow()) : null;
  out.step = "done";
};
try {
  await steps();
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
