// The view 生成任务: the media generation jobs newest first, filtered by kind,
// status, queue mode and 显示已归档; per row its title, summary, latest word,
// status, a progress bar and previews of what it made; 取消 on active jobs,
// 重试 on finished ones, 归档; a detail pane with the last error, events and
// live log lines. Every text a job holds is shown as text.
import { render } from "preact";
import { useEffect } from "preact/hooks";
import { AssetPlayer, playedKindOf } from "../../components/asset_player";
import { assetUrlOf } from "../../components/asset_url";
import { useLiveStore } from "../live_store";
import { storedTimeText } from "../time_text";
import {
  activeStatuses, archiveJob, cancelJob, finishedStatuses, mediaJobsStore, refreshJobs, retryJob, selectJob,
  setFilters, startMediaJobEvents, type JobArtifact, type JobSummary, type JobView, type MediaJobsState,
} from "./media_jobs_store";
import { JobFailure, RetryNote } from "./job_failure";
import { jobFailureWords, jobHeading, kindNames, messageWord } from "./media_job_words";
import "./media_jobs.css";

const statusNames: Record<string, string> = {
  queued: "排队中", submitting: "提交中", persisting: "保存中", polling: "生成中", binding: "处理中",
  downloading: "下载中", cancel_requested: "取消中", completed: "已完成", failed: "失败", cancelled: "已取消",
  dead_lettered: "已放弃",
};
const queueNames: Record<string, string> = { ai_generation: "AI 生成", free_creation: "自由创作" };
const eventNames: Record<string, string> = {
  accepted: "已受理", retried: "重新排队", cancel_requested: "请求取消", cancelled: "已取消", archived: "已归档",
  failed: "失败", lease_recovered: "恢复执行", dead_lettered: "已放弃", completed: "已完成",
  artifact_persisted: "已保存成果", segment_completed: "片段完成", submitted: "已提交", ready_for_download: "可以下载",
  poll_pending: "等待服务端",
};
const statusName = (status: string) => statusNames[status] ?? status;
// The runtime's event types by what happened; a retry's type names its
// task ("retry_image_submit").
const eventName = (eventType: string) =>
  eventNames[eventType] ?? (eventType.startsWith("retry_") ? "失败后重试" : eventType);
// An event's or a log line's text: a failure in the person's words (what the
// provider said stands once, behind the failure's 详情 above), the runtime's
// fixed texts in Chinese.
const lineWords = (message: string) => {
  const failure = jobFailureWords(message);
  return failure.raw !== null ? failure.words : messageWord(message);
};

// A failed job's lead, the word the 生成 box says of the same job.
const failureLead = "生成失败：";

function Progress({ job, view }: { job: JobSummary; view: JobView | undefined }) {
  if (job.status === "polling" || job.status === "downloading") {
    return <div class="media-jobs-bar moving" role="progressbar" aria-label="进度"><span /></div>;
  }
  const progress = view?.progress;
  if (!progress) return null;
  const percent = Math.min(100, Math.round((progress.done / progress.total) * 100));
  return (
    <div class="media-jobs-progress">
      <div class="media-jobs-bar" role="progressbar" aria-label="进度" aria-valuenow={percent} data-done={progress.done}
           data-total={progress.total}><span style={{ width: `${percent}%` }} /></div>
      <span class="muted">{progress.done}/{progress.total}</span>
    </div>
  );
}

function Preview({ artifact }: { artifact: JobArtifact }) {
  const src = assetUrlOf(artifact.absolutePath || artifact.previewUrl);
  if (!src) return null;
  if (artifact.mimeType.startsWith("image/")) return <img class="media-jobs-thumb" src={src} alt="生成的图片" />;
  const played = playedKindOf(artifact.mimeType);
  if (played === "video") return <AssetPlayer kind="video" className="media-jobs-video" src={src} />;
  if (played === "audio") return <AssetPlayer kind="audio" className="media-jobs-audio" src={src} />;
  return null;
}

// What a row reads before its status: rows that read alike (two clones of
// one sample, say) also show when each was last updated.
const lookOf = (job: JobSummary) => `${job.kind}\n${job.title}\n${job.summary}`;

function repeatedLooks(jobs: JobSummary[]): Set<string> {
  const seen = new Set<string>();
  const repeated = new Set<string>();
  for (const job of jobs) {
    if (seen.has(lookOf(job))) repeated.add(lookOf(job));
    seen.add(lookOf(job));
  }
  return repeated;
}

function Row({ job, view, selected, busy, alike }: { job: JobSummary; view: JobView | undefined; selected: boolean;
                                                     busy: Record<string, boolean | undefined>; alike: boolean }) {
  const active = activeStatuses.includes(job.status) || job.status === "cancel_requested";
  const finished = finishedStatuses.includes(job.status);
  const failed = job.status === "failed" || job.status === "dead_lettered";
  // A job waiting to try again after a failure says so, not that it queues.
  const retryError = view?.lastError ?? job.error;
  const retrying = (job.status === "queued" || job.status === "submitting") && !!retryError;
  const previews = (view?.artifacts ?? []).filter((a) => a.kind === "media" || a.kind === "audio").slice(0, 4);
  return (
    <li class={`media-jobs-row${selected ? " selected" : ""}`} data-job-id={job.jobId} data-status={job.status}
        onClick={() => selectJob(job.jobId)}>
      <div class="media-jobs-head">
        <span class={`media-jobs-status status-${job.status}`}>{retrying ? "失败后重试中" : statusName(job.status)}</span>
        <span class="media-jobs-title">{job.title}</span>
        <span class="muted">{kindNames[job.kind] ?? job.kind} · {queueNames[job.queueMode] ?? job.queueMode}</span>
        {alike && job.updatedAt && <span class="muted media-jobs-when">更新于 {storedTimeText(job.updatedAt)}</span>}
        {job.archivedAt && <span class="muted">已归档</span>}
      </div>
      <div class="media-jobs-summary">{job.summary}</div>
      {failed ? <JobFailure lead={failureLead} text={job.error ?? job.latestText} className="media-jobs-latest" />
        : retrying && retryError ? <RetryNote text={retryError} className="media-jobs-latest" />
        : <div class="media-jobs-latest">{lineWords(job.latestText)}</div>}
      <Progress job={job} view={view} />
      {previews.length > 0 && (
        <div class="media-jobs-previews">{previews.map((a) => <Preview key={a.artifactId} artifact={a} />)}</div>
      )}
      <div class="media-jobs-actions" onClick={(event) => event.stopPropagation()}>
        {active && <button type="button" disabled={busy[`generation:cancel-job:${job.jobId}`] === true}
                           onClick={() => void cancelJob(job.jobId)}>取消</button>}
        {finished && <button type="button" disabled={busy[`generation:retry-job:${job.jobId}`] === true}
                             onClick={() => void retryJob(job.jobId)}>重试</button>}
        {!job.archivedAt && <button type="button" disabled={busy[`generation:delete-job:${job.jobId}`] === true}
                                    onClick={() => void archiveJob(job.jobId)}>归档</button>}
      </div>
    </li>
  );
}

function Filters({ state }: { state: MediaJobsState }) {
  const { filters } = state;
  return (
    <div class="media-jobs-filters">
      <select aria-label="类型" value={filters.kind} onChange={(e) => setFilters({ kind: e.currentTarget.value })}>
        <option value="">全部类型</option>
        {Object.keys(kindNames).map((kind) => <option key={kind} value={kind}>{kindNames[kind]}</option>)}
      </select>
      <select aria-label="状态" value={filters.status} onChange={(e) => setFilters({ status: e.currentTarget.value })}>
        <option value="">全部状态</option>
        {Object.keys(statusNames).map((s) => <option key={s} value={s}>{statusNames[s]}</option>)}
      </select>
      <select aria-label="队列" value={filters.queueMode} onChange={(e) => setFilters({ queueMode: e.currentTarget.value })}>
        <option value="">全部队列</option>
        {Object.keys(queueNames).map((q) => <option key={q} value={q}>{queueNames[q]}</option>)}
      </select>
      <label>
        <input type="checkbox" aria-label="显示已归档" checked={filters.includeArchived}
               onChange={(e) => setFilters({ includeArchived: e.currentTarget.checked })} />
        显示已归档
      </label>
      <button type="button" disabled={state.busy.list === true} onClick={() => void refreshJobs()}>刷新</button>
    </div>
  );
}

function Detail({ state }: { state: MediaJobsState }) {
  const id = state.selected;
  // An action's notice shows with its own job only.
  const notice = !id || state.noticeJob === id ? state.notices.detail : undefined;
  if (!id) return <section class="media-jobs-detail"><p class="muted">选择一个任务查看详情</p>
    {notice && <p class={notice.error ? "error" : "muted"}>{notice.text}</p>}</section>;
  const view = state.views[id];
  const summary = state.jobs.find((job) => job.jobId === id);
  const logs = state.logs[id] ?? [];
  return (
    <section class="media-jobs-detail" data-job-id={id}>
      {notice && <p class={`media-jobs-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>}
      <h4 class="media-jobs-heading">{jobHeading({ kind: view?.kind ?? summary?.kind ?? "", title: view?.title || summary?.title || "",
                                                   createdAt: view?.createdAt ?? "" })}</h4>
      {/* A failed job's row already holds what the provider said behind its 详情. */}
      {view?.lastError && <JobFailure lead="" text={view.lastError} className="media-jobs-error"
                                      detail={!(summary && ["failed", "dead_lettered"].includes(summary.status))} />}
      <h4>事件</h4>
      {!view || view.events.length === 0 ? <p class="muted">暂无</p> : (
        <ol class="media-jobs-events">
          {view.events.map((event, index) => (
            <li key={index} data-event-type={event.eventType}><span class="media-jobs-event-kind">{eventName(event.eventType)}</span>
              {lineWords(event.message) !== eventName(event.eventType) && <span>{lineWords(event.message)}</span>}</li>
          ))}
        </ol>
      )}
      <h4>运行日志</h4>
      {logs.length === 0 ? <p class="muted">暂无</p> : (
        <ol class="media-jobs-logs">{logs.map((line, index) => <li key={index}>{lineWords(line.message)}</li>)}</ol>
      )}
    </section>
  );
}

function MediaJobs() {
  const state = useLiveStore(mediaJobsStore);
  const repeated = repeatedLooks(state.jobs);
  useEffect(() => { void refreshJobs(); }, []);
  const notice = state.notices.list;
  return (
    <div class="media-jobs">
      <h2>生成任务</h2>
      {state.banner && <p class="media-jobs-banner" role="alert">{state.banner}</p>}
      <Filters state={state} />
      {notice && notice.error && <p class="error">{notice.text}</p>}
      <div class="media-jobs-body">
        {state.loaded && state.jobs.length === 0 ? <p class="muted">还没有生成任务</p> : (
          <ul class="media-jobs-list">
            {state.jobs.map((job) => (
              <Row key={job.jobId} job={job} view={state.views[job.jobId]} selected={state.selected === job.jobId}
                   busy={state.busy} alike={repeated.has(lookOf(job))} />
            ))}
          </ul>
        )}
        <Detail state={state} />
      </div>
    </div>
  );
}

export function renderMediaJobs(root: HTMLElement): () => void {
  startMediaJobEvents();
  render(<MediaJobs />, root);
  return () => render(null, root);
}
