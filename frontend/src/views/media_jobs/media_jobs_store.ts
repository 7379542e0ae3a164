// The media generation jobs as the view 生成任务 shows them: the summaries of
// the job panels (newest first, by kind, status, queue mode, archived or
// not), each job's whole view for its progress and previews, the selected
// job's events and live log lines, and the runtime's state. Followed through
// "generation:job-updated" and "generation:job-log"; it outlives the view, so
// jobs that change while another view is open show their latest state.
import { listen } from "../../bridge";
import { callChannel, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export interface JobSummary {
  jobId: string;
  kind: string;
  status: string;
  title: string;
  summary: string;
  latestText: string;
  queueMode: string;
  error: string | null;
  archivedAt: string | null;
  updatedAt: string;
  artifactCount: number;
}

export interface JobArtifact {
  artifactId: string;
  kind: string;
  mimeType: string;
  absolutePath: string;
  previewUrl: string;
}

export interface JobEvent {
  eventType: string;
  message: string;
  createdAt: string;
}

export interface JobView {
  jobId: string;
  kind: string;
  title: string;
  createdAt: string;
  // The number of pictures or segments asked for, when the request names it.
  requested: number | null;
  status: string;
  lastError: string | null;
  providerTaskId: string | null;
  progress: { done: number; total: number } | null;
  artifacts: JobArtifact[];
  events: JobEvent[];
}

export interface LogLine {
  message: string;
  createdAt: string;
}

export interface Filters {
  kind: string;
  status: string;
  queueMode: string;
  includeArchived: boolean;
}

export type Section = "list" | "detail";

export interface MediaJobsState extends SectionState<Section> {
  jobs: JobSummary[];
  views: Record<string, JobView>;
  logs: Record<string, LogLine[]>;
  loaded: boolean;
  filters: Filters;
  selected: string | null;
  // The job the detail's notice is about.
  noticeJob: string | null;
  runtimeReady: boolean;
  runtimeRunning: boolean;
  banner: string | null;
}

export const activeStatuses = ["queued", "submitting", "persisting", "polling", "binding", "downloading"];
export const finishedStatuses = ["completed", "failed", "cancelled", "dead_lettered"];

export const mediaJobsStore = liveStore<MediaJobsState>({
  jobs: [], views: {}, logs: {}, loaded: false, selected: null, noticeJob: null, runtimeReady: true, runtimeRunning: true, banner: null,
  filters: { kind: "", status: "", queueMode: "", includeArchived: false }, notices: {}, busy: {},
});
const actions = sectionActions<Section, MediaJobsState>(mediaJobsStore);

const optionalText = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);
const countOf = (value: unknown) => (typeof value === "number" && value >= 0 ? value : null);

function readSummary(value: unknown): JobSummary | null {
  const s = members(value);
  if (typeof s.jobId !== "string") return null;
  return {
    jobId: s.jobId, kind: textOf(s.kind), status: textOf(s.status), title: textOf(s.title), summary: textOf(s.summary),
    latestText: textOf(s.latestText), queueMode: textOf(s.queueMode), error: optionalText(s.error),
    archivedAt: optionalText(s.archivedAt), updatedAt: textOf(s.updatedAt), artifactCount: countOf(s.artifactCount) ?? 0,
  };
}

// The job's progress: images (or segments) done of those planned.
function progressOf(result: Record<string, unknown>): { done: number; total: number } | null {
  const progress = members(result.progress);
  const done = countOf(progress.completedImages) ?? countOf(progress.completedSegments);
  const total = countOf(progress.expectedImages) ?? countOf(progress.expectedSegments);
  return done !== null && total !== null && total > 0 ? { done, total } : null;
}

// A stored time (milliseconds as a number or digits, or an ISO text) as milliseconds.
function millisOf(value: unknown): number | null {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (typeof value !== "string" || value.trim() === "") return null;
  const millis = /^\d+$/.test(value.trim()) ? Number(value) : Date.parse(value);
  return Number.isFinite(millis) ? millis : null;
}

export function readJobView(value: unknown): JobView | null {
  const v = members(value);
  if (typeof v.jobId !== "string") return null;
  const attempt = members(v.attempt);
  const request = members(v.request);
  // A job tried again shows its current attempt's results, not the earlier
  // ones'; but an image job's retry asks only for the pictures it lacked, so
  // the pictures its earlier attempts saved stay its own.
  const attemptStart = v.kind !== "image" && typeof attempt.attemptNo === "number" && attempt.attemptNo > 1
    ? millisOf(attempt.createdAt) : null;
  const current = (entry: unknown) => {
    const made = millisOf(members(entry).createdAt);
    return attemptStart === null || made === null || made >= attemptStart;
  };
  return {
    // A clone is asked under the name the voice is to have.
    jobId: v.jobId, kind: textOf(v.kind), title: textOf(request.title) || textOf(request.name), createdAt: textOf(v.createdAt),
    requested: countOf(request.count), status: textOf(v.status), lastError: optionalText(attempt.lastError),
    providerTaskId: optionalText(attempt.providerTaskId), progress: progressOf(members(v.result)),
    artifacts: (Array.isArray(v.artifacts) ? v.artifacts : []).filter(current).map((entry) => {
      const a = members(entry);
      return {
        artifactId: textOf(a.artifactId), kind: textOf(a.kind), mimeType: textOf(a.mimeType),
        absolutePath: textOf(a.absolutePath), previewUrl: textOf(a.previewUrl),
      };
    }),
    events: (Array.isArray(v.recentEvents) ? v.recentEvents : []).map((entry) => {
      const e = members(entry);
      return { eventType: textOf(e.eventType), message: textOf(e.message), createdAt: textOf(e.createdAt) };
    }),
  };
}

function filterPayload(filters: Filters, limit: number): Record<string, unknown> {
  const payload: Record<string, unknown> = { limit, includeArchived: filters.includeArchived };
  if (filters.kind) payload.kind = filters.kind;
  if (filters.status) payload.status = filters.status;
  if (filters.queueMode) payload.queueMode = filters.queueMode;
  return payload;
}

async function readRuntime(): Promise<void> {
  const status = members(await callChannel("generation:get-runtime-status").catch(() => null));
  const ready = status.runtimeReady !== false;
  const running = status.runtimeRunning !== false;
  actions.change(() => ({
    runtimeReady: ready, runtimeRunning: running,
    banner: !ready ? "生成任务数据库无法打开，任务列表暂不可用。" : !running ? "生成任务运行时未启动，排队的任务不会执行。" : null,
  }));
}

export async function refreshJobs(): Promise<void> {
  const { filters } = mediaJobsStore.get();
  const [summaries, views] = await Promise.all([
    actions.call("list", "list", "generation:list-job-summaries", filterPayload(filters, 50)),
    callChannel("generation:list-jobs", filterPayload(filters, 50)).catch(() => null),
  ]);
  await readRuntime();
  if (summaries === null) {
    actions.change((state) => ({ banner: state.banner ?? "无法读取生成任务：" + (state.notices.list?.text ?? "") }));
    return;
  }
  const jobs: JobSummary[] = [];
  for (const entry of members(summaries).items as unknown[] ?? []) {
    const summary = readSummary(entry);
    if (summary) jobs.push(summary);
  }
  const read: Record<string, JobView> = {};
  for (const entry of (members(views).items as unknown[]) ?? []) {
    const view = readJobView(entry);
    if (view) read[view.jobId] = view;
  }
  actions.change((state) => ({ jobs, loaded: true, views: { ...state.views, ...read } }));
}

export function setFilters(change: Partial<Filters>): void {
  actions.change((state) => ({ filters: { ...state.filters, ...change } }));
  void refreshJobs();
}

export function selectJob(jobId: string | null): void {
  actions.change(() => ({ selected: jobId }));
  actions.clearNotice("detail");
}

async function act(channel: string, jobId: string, done: string): Promise<void> {
  actions.change(() => ({ noticeJob: jobId }));
  const answer = await actions.run("detail", `${channel}:${jobId}`, channel, { jobId });
  if (answer !== null) actions.notify("detail", done);
  await refreshJobs();
}

export const cancelJob = (jobId: string) => act("generation:cancel-job", jobId, "已请求取消");
export const retryJob = (jobId: string) => act("generation:retry-job", jobId, "已重新排队");
// The notices that hold only while their job has not ended.
const passingNotices = ["已重新排队", "已请求取消"];
export const archiveJob = (jobId: string) => act("generation:delete-job", jobId, "已归档");

let refreshTimer: ReturnType<typeof setTimeout> | null = null;
function refreshSoon(): void {
  if (refreshTimer !== null) return;
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    void refreshJobs();
  }, 300);
}

let started = false;
// The job events are followed from the app's start, whichever view is open.
export function startMediaJobEvents(): void {
  if (started) return;
  started = true;
  listen("generation:job-updated", (payload) => {
    const view = readJobView(payload);
    if (!view) return;
    actions.change((state) => ({ views: { ...state.views, [view.jobId]: view } }));
    // "已重新排队" or "已请求取消" said of a job that has since ended is no longer true.
    const { noticeJob, notices } = mediaJobsStore.get();
    const notice = notices.detail;
    if (noticeJob === view.jobId && finishedStatuses.includes(view.status) && notice && !notice.error &&
        passingNotices.includes(notice.text))
      actions.clearNotice("detail");
    refreshSoon();
  });
  listen("generation:job-log", (payload) => {
    const line = members(payload);
    const jobId = textOf(line.jobId);
    if (!jobId) return;
    actions.change((state) => ({
      logs: { ...state.logs, [jobId]: [...(state.logs[jobId] ?? []), { message: textOf(line.message), createdAt: textOf(line.createdAt) }].slice(-50) },
    }));
  });
}
