// The page check `--self-test=scheduler`: the 定时任务 view used as
// a person would on a home with one planted job and its dead-lettered run.

// Opens "定时任务", reads the planted job's row (state, next run, last
// result, error, attempts), opens its history, filters it to the dead
// letter, retries the dead-lettered run and waits for the new run. Prints
// what each step showed.
pollMs = 25;
await waitFor(() => !!navLink("定时任务"), 5000);
if (!navLink("定时任务")) return JSON.stringify({ bridge: !!window.__zarvo, views: false });
navLink("定时任务").click();
const out = { bridge: true, views: true, step: "list" };
const row = () => document.querySelector("main .scheduler-job");
const runs = () => [...document.querySelectorAll("main .scheduler-run")];
const steps = async () => {
  out.listed = await waitFor(() => !!row(), 10000);
  if (!out.listed) return;
  out.title = text(".job-title", row());
  out.kind = text(".job-kind", row());
  out.state = text(".job-state", row());
  out.nextRun = text(".job-next", row());
  out.lastResult = text(".job-last", row());
  out.error = text(".job-error", row());
  out.attempts = text(".job-attempts", row());

  out.step = "history";
  await press("历史", row());
  out.historyShown = await waitFor(() => runs().length > 0, 10000);
  out.runStatuses = runs().map((r) => text(".run-status", r));
  const details = document.querySelector("main .scheduler-run details");
  out.checkpointSummary = details ? text("summary", details) : null;
  const filter = document.querySelector("main .scheduler-history input[type=checkbox]");
  filter.click();
  await waitFor(() => runs().every((r) => text(".run-status", r) === "死信"), 5000);
  out.deadLetterOnly = runs().map((r) => text(".run-status", r));
  filter.click();
  await waitFor(() => runs().length === out.runStatuses.length, 5000);

  out.step = "retry";
  const dead = runs().find((r) => text(".run-status", r) === "死信");
  await press("重试", dead);
  out.newRun = await waitFor(() => runs().length === out.runStatuses.length + 1, 10000);
  out.runStatusesAfter = runs().map((r) => text(".run-status", r));
  out.newTrigger = runs().length ? text(".run-trigger", runs()[0]) : null;
  // The notice comes with the retry's answer, which may be drawn after the new run.
  await waitFor(() => !!text("main .scheduler-history .scheduler-notice"), 5000);
  out.notice = text("main .scheduler-history .scheduler-notice");
  out.stateAfter = text(".job-state", row());
  out.step = "done";
};
await Promise.race([steps(), sleep(50000)]);
return JSON.stringify(out);
