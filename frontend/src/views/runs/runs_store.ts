// The agent runs as the 任务与运行 view shows them, and the channels that act
// on them: the list (by status, or the active ones only), one run with its
// progress, summaries, error, events and log lines (its log followed through
// "agent-runs:tail" while it is active), and its cancel with a reason. It
// outlives the view, so a followed run keeps its place while another view is
// open.
import { callChannel, members, numberOf, textOf } from "../channel_call";
import { wanderSessionTitle, wanderStoredTitle } from "../chat/session_owners";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export interface AgentRun {
  id: string;
  sessionId: string | null;
  source: string;
  status: string;
  phase: string;
  message: string | null;
  inputSummary: string | null;
  outputSummary: string | null;
  error: string | null;
  roleId: string | null;
  runtimeMode: string;
  // The name by its purpose of a run the app started (its metadata's title).
  title: string | null;
  createdAt: number;
  updatedAt: number;
  completedAt: number | null;
}

export interface RunEntry {
  id: number;
  kind: string;
  phase: string | null;
  message: string | null;
  createdAt: number;
}

// One step of the turn a run answered, as its session stored it: the
// person's message, a tool or command called (with its outcome), an
// approval asked, the reply.
export interface TurnStep {
  kind: "user" | "reply" | "tool";
  text: string;
  name: string;
  success: boolean | null;
}

export type Section = "list" | "detail";
export type Tab = "runs" | "tasks";

export interface RunsState extends SectionState<Section> {
  tab: Tab;
  runs: AgentRun[];
  loaded: boolean;
  status: string;
  activeOnly: boolean;
  selected: string | null;
  run: AgentRun | null;
  events: RunEntry[];
  logs: RunEntry[];
  turn: TurnStep[];
  // The title of the run's session, once read ("" when it has none).
  sessionTitle: string | null;
}

export const activeStatuses = ["queued", "starting", "running", "cancelling", "waiting_approval"];
export const isActive = (run: AgentRun | null) => run !== null && activeStatuses.includes(run.status);

export const runsStore = liveStore<RunsState>({
  tab: "runs", runs: [], loaded: false, status: "", activeOnly: false, selected: null, run: null, events: [],
  logs: [], turn: [], sessionTitle: null, notices: {}, busy: {},
});
const actions = sectionActions<Section, RunsState>(runsStore);

const optionalText = (value: unknown) => (typeof value === "string" ? value : null);

function readRun(value: unknown): AgentRun | null {
  const r = members(value);
  if (typeof r.id !== "string") return null;
  const progress = members(r.progress);
  return {
    id: r.id, sessionId: optionalText(r.sessionId), source: textOf(r.source), status: textOf(r.status),
    phase: textOf(progress.phase), message: optionalText(progress.message), inputSummary: optionalText(r.inputSummary),
    outputSummary: optionalText(r.outputSummary), error: optionalText(r.error), roleId: optionalText(r.roleId),
    runtimeMode: textOf(r.runtimeMode), title: optionalText(members(r.metadata).title),
    createdAt: numberOf(r.createdAt), updatedAt: numberOf(r.updatedAt),
    completedAt: typeof r.completedAt === "number" ? r.completedAt : null,
  };
}

function readRuns(value: unknown): AgentRun[] {
  const runs: AgentRun[] = [];
  for (const entry of Array.isArray(value) ? value : []) {
    const run = readRun(entry);
    if (run) runs.push(run);
  }
  return runs;
}

function readEntries(value: unknown, kindKey: string): RunEntry[] {
  return (Array.isArray(value) ? value : []).map((entry) => {
    const e = members(entry);
    return {
      id: numberOf(e.id), kind: textOf(e[kindKey]), phase: optionalText(e.phase),
      message: kindKey === "level" ? textOf(e.message) : optionalText(e.message), createdAt: numberOf(e.createdAt),
    };
  });
}

const millisOf = (value: unknown) => (typeof value === "number" ? value : Number(value) || 0);

// The steps of the run's turn: from the person's message to the run's end,
// the session's messages and tool results in the order they were stored.
function readTurn(run: AgentRun, messages: unknown, transcript: unknown): TurnStep[] {
  const end = (run.completedAt ?? Date.now()) + 2000;
  const steps: { at: number; step: TurnStep }[] = [];
  for (const entry of Array.isArray(messages) ? messages : []) {
    const m = members(entry);
    const at = millisOf(m.createdAt);
    const text = textOf(m.displayContent) || textOf(m.content);
    if (m.role === "user") steps.push({ at, step: { kind: "user", text, name: "", success: null } });
    else if (m.role === "assistant") steps.push({ at, step: { kind: "reply", text, name: "", success: null } });
  }
  for (const entry of Array.isArray(transcript) ? transcript : []) {
    const r = members(entry);
    if (r.role !== "tool" || textOf(r.recordType) !== "tool.result") continue;
    const payload = members(r.payload);
    steps.push({ at: millisOf(r.createdAt), step: {
      kind: "tool", text: textOf(r.content), name: textOf(payload.toolName),
      success: typeof payload.success === "boolean" ? payload.success : null,
    } });
  }
  steps.sort((a, b) => a.at - b.at);
  // The person's message is stored before the run starts, or (a query held
  // for approval) only once it runs: the last one before the start, else
  // the first one while the run lasted.
  let start = -1;
  for (let i = 0; i < steps.length; ++i)
    if (steps[i].step.kind === "user" && steps[i].at <= run.createdAt + 1000) start = i;
  if (start < 0) start = steps.findIndex((s) => s.step.kind === "user" && s.at >= run.createdAt && s.at <= end);
  if (start < 0) return [];
  const turn: TurnStep[] = [];
  for (let i = start; i < steps.length && steps[i].at <= end; ++i) {
    if (i > start && steps[i].step.kind === "user") break;
    turn.push(steps[i].step);
  }
  return turn;
}

async function loadTurn(run: AgentRun): Promise<void> {
  if (!run.sessionId) return;
  const [messages, transcript, session] = await Promise.all([
    callChannel("chat:get-messages", run.sessionId).catch(() => null),
    callChannel("sessions:get-transcript", { sessionId: run.sessionId }).catch(() => null),
    callChannel("sessions:get", { sessionId: run.sessionId }).catch(() => null),
  ]);
  if (runsStore.get().selected !== run.id) return;
  const chat = members(members(session).chatSession);
  // A 漫步 run's session by the notes it drew, as 对话 names it.
  const stored = textOf(chat.title);
  const sessionTitle = stored === wanderStoredTitle ? wanderSessionTitle(chat.metadata) ?? stored : stored;
  actions.change(() => ({ turn: readTurn(run, messages, transcript), sessionTitle }));
}

export function formatTime(millis: number | null): string {
  if (!millis) return "—";
  return new Date(millis).toLocaleString("zh-CN", { hour12: false });
}

export function showTab(tab: Tab): void {
  actions.change(() => ({ tab }));
}

export async function refreshRuns(): Promise<void> {
  const state = runsStore.get();
  const answer = state.activeOnly
    ? await actions.call("list", "list", "agent-runs:list-active", { limit: 200 })
    : await actions.call("list", "list", "agent-runs:list", state.status ? { status: state.status, limit: 200 } : { limit: 200 });
  if (answer === null) return;
  actions.change(() => ({ runs: readRuns(answer), loaded: true }));
}

export function setFilter(status: string, activeOnly: boolean): void {
  actions.change(() => ({ status, activeOnly }));
  void refreshRuns();
}

let following: ReturnType<typeof setTimeout> | null = null;

function stopFollowing(): void {
  if (following !== null) clearTimeout(following);
  following = null;
}

// The run, its events and its lines; an active run is asked again each
// second, its log through "agent-runs:tail".
async function loadRun(id: string, tail: boolean): Promise<void> {
  const [run, events, logs] = await Promise.all([
    actions.call("detail", "load", "agent-runs:get", { runId: id }),
    actions.call("detail", "load-events", "agent-runs:events", { runId: id }),
    actions.call("detail", "load-logs", tail ? "agent-runs:tail" : "agent-runs:logs", { runId: id }),
  ]);
  if (runsStore.get().selected !== id) return;
  const read = readRun(run);
  actions.change((state) => ({
    run: read,
    events: events === null ? state.events : readEntries(events, "eventType"),
    logs: logs === null ? state.logs : readEntries(logs, "level"),
    runs: read ? state.runs.map((other) => (other.id === id ? read : other)) : state.runs,
  }));
  stopFollowing();
  // The turn is read when the run is opened and once more when it ends, not on every follow.
  if (read && (!tail || !isActive(read))) void loadTurn(read);
  if (isActive(read)) following = setTimeout(() => void loadRun(id, true), 1000);
}

export function selectRun(id: string | null): void {
  stopFollowing();
  actions.change(() => ({ selected: id, run: null, events: [], logs: [], turn: [], sessionTitle: null }));
  actions.clearNotice("detail");
  if (id !== null) void loadRun(id, false);
}

export async function cancelRun(id: string, reason: string): Promise<boolean> {
  const payload = reason.trim() ? { runId: id, reason: reason.trim() } : { runId: id };
  const answer = await actions.run("detail", "cancel", "agent-runs:cancel", payload);
  if (answer === null) return false;
  actions.notify("detail", "已取消运行");
  await loadRun(id, false);
  await refreshRuns();
  return true;
}

// Leaving the view stops following a run.
export function leaveRuns(): void {
  stopFollowing();
}

// Coming back to a followed run follows it again.
export function enterRuns(): void {
  void refreshRuns();
  const id = runsStore.get().selected;
  if (id !== null) void loadRun(id, false);
}
