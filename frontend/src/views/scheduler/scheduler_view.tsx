// The 定时任务 view: every scheduled job with its kind, state (空闲, 运行中,
// 重试中, 已停用, 冷却中 and why), next run, last result, error and attempts;
// a job's history newest first, each run with its status, trigger, slot,
// start, end, attempts, error, summary and checkpoints behind a disclosure,
// filtered to the dead letter on demand; and the runs' retry, archive and
// cancel, and a job's run again; above them the task center (new tasks
// previewed, drafted and decided, and each task's own actions). Texts of
// runs are shown as text.
import { render } from "preact";
import { useState } from "preact/hooks";
import { useLiveStore } from "../live_store";
import { millisText } from "../time_text";
import {
  archiveExecution, cancelExecution, jobState, openScheduler, retryExecution, runAgain, schedulerStore, selectJob,
  statusWord, type Execution, type Job, type SchedulerState, type Section,
} from "./scheduler_store";
import { TaskCenter } from "./task_center";
import { openTaskCenter } from "./task_center_store";
import "./scheduler.css";

const kindWords: Record<string, string> = {
  scheduled: "定时任务", long_cycle: "长周期任务", scheduled_draft: "定时任务（草稿）", long_cycle_draft: "长周期任务（草稿）",
};
const triggerWords: Record<string, string> = {
  scheduler: "按计划", retry: "重试", "manual-scheduled-now": "手动运行", "manual-long-cycle-now": "手动运行",
};
const finished = ["succeeded", "completed", "failed", "dead_lettered", "cancelled"];
const open = ["queued", "leased", "running", "retrying"];

const when = (text: string) => (text ? millisText(text) : "—");

function NoticeLine({ state, section }: { state: SchedulerState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`scheduler-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

function lastFinished(job: Job): Execution | undefined {
  return job.executions.find((e) => finished.includes(e.status));
}

function JobRow({ job, selected }: { job: Job; selected: boolean }) {
  const latest = job.executions[0];
  const last = lastFinished(job);
  return (
    <tr class={`scheduler-job${selected ? " selected" : ""}`} data-job={job.id}>
      <td class="job-title">{job.title || job.id}</td>
      <td class="job-kind">{kindWords[job.kind] ?? job.kind}</td>
      <td class="job-state">{jobState(job)}</td>
      <td class="job-next">{when(job.nextDueAt)}</td>
      <td class="job-last">{last ? statusWord(last.status) : "—"}</td>
      <td class="job-error">{latest?.lastError || "—"}</td>
      <td class="job-attempts">{latest ? latest.attemptCount : 0}</td>
      <td>
        <button type="button" onClick={() => selectJob(selected ? null : job.id)}>{selected ? "收起" : "历史"}</button>
      </td>
    </tr>
  );
}

function ExecutionItem({ execution, busy }: { execution: Execution; busy: SchedulerState["busy"] }) {
  const e = execution;
  return (
    <li class={`scheduler-run status-${e.status}`} data-execution={e.id}>
      <div class="run-head">
        <strong class="run-status">{statusWord(e.status)}</strong>
        <span class="run-trigger">{triggerWords[e.trigger] ?? e.trigger}</span>
        <span class="muted">计划 {when(e.scheduledForAt)}</span>
        <span class="muted">开始 {when(e.startedAt)}</span>
        <span class="muted">结束 {when(e.completedAt)}</span>
        <span class="muted run-attempts">第 {e.attemptCount} 次</span>
        {e.archived && <span class="muted">已归档</span>}
      </div>
      {e.lastError && <p class="run-error error">{e.lastError}</p>}
      {e.outputSummary && <p class="run-summary">{e.outputSummary}</p>}
      {e.checkpoints.length > 0 && (
        <details>
          <summary>检查点（{e.checkpoints.length}）</summary>
          <ol class="run-checkpoints">
            {e.checkpoints.map((c, i) => (
              <li key={i}><span class="muted">{when(c.at)}</span> {c.text}</li>
            ))}
          </ol>
        </details>
      )}
      <div class="run-actions">
        {finished.includes(e.status) && (
          <button type="button" disabled={busy[`retry:${e.id}`] === true} onClick={() => retryExecution(e.id)}>重试</button>
        )}
        {finished.includes(e.status) && !e.archived && (
          <button type="button" disabled={busy[`archive:${e.id}`] === true} onClick={() => archiveExecution(e.id)}>归档</button>
        )}
        {open.includes(e.status) && (
          <button type="button" disabled={busy[`cancel:${e.id}`] === true} onClick={() => cancelExecution(e.id)}>取消</button>
        )}
      </div>
    </li>
  );
}

function History({ state, job }: { state: SchedulerState; job: Job }) {
  const [deadOnly, setDeadOnly] = useState(false);
  const runs = deadOnly ? job.executions.filter((e) => e.status === "dead_lettered") : job.executions;
  return (
    <section class="scheduler-history">
      <h3>{job.title || job.id} 的运行记录</h3>
      <div class="scheduler-row">
        <label>
          <input type="checkbox" checked={deadOnly} onChange={(event) => setDeadOnly(event.currentTarget.checked)} />
          <span>只看死信</span>
        </label>
        <button type="button" disabled={state.busy[`again:${job.id}`] === true} onClick={() => runAgain(job.id)}>
          再次运行
        </button>
      </div>
      <NoticeLine state={state} section="history" />
      {runs.length === 0 ? <p class="muted">{deadOnly ? "没有死信" : "还没有运行记录"}</p> : (
        <ul class="scheduler-runs">
          {runs.map((e) => <ExecutionItem key={e.id} execution={e} busy={state.busy} />)}
        </ul>
      )}
    </section>
  );
}

function SchedulerView() {
  const state = useLiveStore(schedulerStore);
  const selected = state.jobs.find((job) => job.id === state.selected) ?? null;
  return (
    <div class="scheduler">
      <h2>定时任务</h2>
      <TaskCenter />
      <NoticeLine state={state} section="jobs" />
      {state.loaded && state.jobs.length === 0 ? <p class="muted">还没有定时任务</p> : (
        <table class="scheduler-jobs">
          <thead>
            <tr><th>任务</th><th>类型</th><th>状态</th><th>下次运行</th><th>上次结果</th><th>错误</th><th>尝试</th><th /></tr>
          </thead>
          <tbody>
            {state.jobs.map((job) => <JobRow key={job.id} job={job} selected={job.id === state.selected} />)}
          </tbody>
        </table>
      )}
      {selected && <History key={selected.id} state={state} job={selected} />}
    </div>
  );
}

// Mounts the view into `root`; the answer unmounts it again.
export function renderScheduler(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<SchedulerView />, root);
  openScheduler();
  openTaskCenter();
  return () => render(null, root);
}
