// The scheduled jobs as the 定时任务 view shows them: the job definitions with
// their executions and background entries, read again whenever the runner's
// status, a task event or a "task.*" checkpoint arrives. It outlives the view,
// so what changes while another view is open is seen on return.
import { listen } from "../../bridge";
import { callChannel, members } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export interface Checkpoint {
  at: string;
  text: string;
  source: string;
}

export interface Execution {
  id: string;
  definitionId: string;
  status: string;
  trigger: string;
  scheduledForAt: string;
  startedAt: string;
  completedAt: string;
  createdAt: string;
  attemptCount: number;
  lastError: string;
  outputSummary: string;
  archived: boolean;
  checkpoints: Checkpoint[];
}

export interface Job {
  id: string;
  title: string;
  kind: string;
  enabled: boolean;
  nextDueAt: string;
  cooldownReason: string | null;
  executions: Execution[];
}

export type Section = "jobs" | "history";

export interface SchedulerState extends SectionState<Section> {
  jobs: Job[];
  selected: string | null;
  loaded: boolean;
}

export const schedulerStore = liveStore<SchedulerState>({
  jobs: [], selected: null, loaded: false, notices: {}, busy: {},
});
const actions = sectionActions<Section, SchedulerState>(schedulerStore);

const text = (value: unknown): string => (typeof value === "string" ? value : "");

function readExecution(value: unknown): Execution {
  const e = members(value);
  const checkpoints = Array.isArray(e.checkpoints) ? e.checkpoints : [];
  return {
    id: text(e.id), definitionId: text(e.definitionId), status: text(e.status), trigger: text(e.trigger),
    scheduledForAt: text(e.scheduledForAt), startedAt: text(e.startedAt), completedAt: text(e.completedAt),
    createdAt: text(e.createdAt), attemptCount: Number(e.attemptCount ?? 0), lastError: text(e.lastError),
    outputSummary: text(e.outputSummary), archived: typeof e.archivedAt === "string",
    checkpoints: checkpoints.map((c) => {
      const entry = members(c);
      return { at: text(entry.at), text: text(entry.text), source: text(entry.source) };
    }),
  };
}

function readJob(value: unknown, executions: Execution[]): Job {
  const d = members(value);
  const cooldown = members(members(d.payload).cooldown);
  const own = executions.filter((e) => e.definitionId === text(d.id));
  // Newest first: by creation time, the later in the list among equals.
  own.sort((a, b) => Number(b.createdAt) - Number(a.createdAt));
  return {
    id: text(d.id), title: text(d.title), kind: text(d.kind), enabled: d.enabled === true,
    nextDueAt: text(d.nextDueAt),
    cooldownReason: cooldown.state === "active" ? text(cooldown.reason) : null,
    executions: own,
  };
}

// The job's state word: 冷却中 (with why), 已停用, 重试中, 运行中 or 空闲.
export function jobState(job: Job): string {
  if (job.cooldownReason !== null) return job.cooldownReason ? `冷却中：${job.cooldownReason}` : "冷却中";
  if (!job.enabled) return "已停用";
  const live = job.executions.filter((e) => !e.archived);
  if (live.some((e) => e.status === "retrying")) return "重试中";
  if (live.some((e) => ["queued", "leased", "running"].includes(e.status))) return "运行中";
  return "空闲";
}

const statusWords: Record<string, string> = {
  queued: "排队中", leased: "已领取", running: "运行中", succeeded: "成功", completed: "成功",
  failed: "失败", retrying: "重试中", cancelled: "已取消", dead_lettered: "死信",
};

export function statusWord(status: string): string {
  return statusWords[status] ?? status;
}

export async function loadJobs(): Promise<void> {
  await actions.attempt("jobs", "load", async () => {
    const [definitions, executions] = await Promise.all([
      callChannel("torvane:runner-list-job-definitions"),
      callChannel("torvane:runner-list-job-executions"),
      // The background list is read too, so its refusal shows here as well.
      callChannel("background-tasks:list"),
    ]);
    const all = (Array.isArray(executions) ? executions : []).map(readExecution);
    const jobs = (Array.isArray(definitions) ? definitions : []).map((d) => readJob(d, all));
    actions.change(() => ({ jobs, loaded: true }));
  });
}

let following = false;
let pending: ReturnType<typeof setTimeout> | null = null;

// Events come in bursts (a run sends several): one reload follows each burst.
function reloadSoon(): void {
  if (pending !== null) return;
  pending = setTimeout(() => {
    pending = null;
    void loadJobs();
  }, 150);
}

function follow(): void {
  if (following) return;
  following = true;
  listen("torvane:runner-status", reloadSoon);
  listen("torvane:task-event", reloadSoon);
  listen("runtime:event", (payload) => {
    const type = text(members(members(payload).payload).checkpointType);
    if (type.startsWith("task.")) reloadSoon();
  });
}

export function openScheduler(): void {
  follow();
  void loadJobs();
}

export function selectJob(id: string | null): void {
  actions.change(() => ({ selected: id }));
}

async function act(action: string, channel: string, taskId: string, done: string): Promise<void> {
  const answer = await actions.run("history", action, channel, { taskId });
  if (answer === null) return;
  const reply = members(answer);
  if (reply.success === false) {
    actions.notify("history", text(reply.error) || "操作未完成", true);
    return;
  }
  actions.notify("history", done);
  await loadJobs();
}

export const retryExecution = (id: string) => act(`retry:${id}`, "background-tasks:retry", id, "已重新排队");
export const archiveExecution = (id: string) => act(`archive:${id}`, "background-tasks:archive", id, "已归档");
export const cancelExecution = (id: string) => act(`cancel:${id}`, "background-tasks:cancel", id, "已取消");
export const runAgain = (definitionId: string) =>
  act(`again:${definitionId}`, "background-tasks:retry", definitionId, "已安排再次运行");
