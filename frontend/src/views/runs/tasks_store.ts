// The runtime tasks as the 任务 tab shows them: the filtered list, the open
// task with its plan graph, checkpoints, artifacts and trace, and the
// channels that act on tasks. It outlives the tab, so a node that changes
// while another view is open still shows its new status when the tab comes
// back. Node changes arrive live as "runtime:task-node-changed".
import { listen } from "../../bridge";
import { listOf, members, numberOf, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";

export interface TaskNode {
  id: string;
  title: string;
  status: string;
  startedAt: number;
  completedAt: number;
  summary: string;
  error: string;
}

export interface TaskCheckpoint {
  id: string;
  type: string;
  nodeId: string;
  summary: string;
  createdAt: number;
}

export interface TaskArtifact {
  id: string;
  type: string;
  label: string;
  path: string;
  createdAt: number;
}

export interface TraceEntry {
  id: number;
  taskId: string;
  eventType: string;
  nodeId: string;
  createdAt: number;
  payload: unknown;
}

export interface RuntimeTaskView {
  id: string;
  taskType: string;
  status: string;
  runtimeMode: string;
  ownerSessionId: string;
  goal: string;
  intent: string;
  currentNode: string;
  lastError: string;
  spaceId: string;
  updatedAt: number;
  // The task that spawned this one ("" for none).
  parentTaskId: string;
  graph: TaskNode[];
  checkpoints: TaskCheckpoint[];
  artifacts: TaskArtifact[];
}

export interface TaskFilters {
  taskType: string;
  status: string;
  sessionId: string;
  spaceId: string;
}

export interface NewTaskDraft {
  taskType: string;
  runtimeMode: string;
  sessionId: string;
  userInput: string;
}

export type { Notice };
export type Section = "list" | "detail" | "create";

export interface TasksState {
  tasks: RuntimeTaskView[];
  filters: TaskFilters;
  openId: string | null;
  open: RuntimeTaskView | null;
  trace: TraceEntry[];
  notices: Partial<Record<Section, Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export const emptyFilters: TaskFilters = { taskType: "", status: "", sessionId: "", spaceId: "" };
export const emptyNewTask: NewTaskDraft = { taskType: "manual", runtimeMode: "default", sessionId: "", userInput: "" };

export const tasksStore = liveStore<TasksState>({
  tasks: [], filters: emptyFilters, openId: null, open: null, trace: [], notices: {}, busy: {},
});

const { change, notify, run, call } = sectionActions<Section, TasksState>(tasksStore);


function readNode(value: unknown): TaskNode {
  const n = members(value);
  return {
    id: textOf(n.id), title: textOf(n.title) || textOf(n.id), status: textOf(n.status),
    startedAt: numberOf(n.startedAt), completedAt: numberOf(n.completedAt),
    summary: textOf(n.summary), error: textOf(n.error),
  };
}

export function readTask(value: unknown): RuntimeTaskView {
  const t = members(value);
  const metadata = members(t.metadata);
  return {
    id: textOf(t.id), taskType: textOf(t.taskType), status: textOf(t.status), runtimeMode: textOf(t.runtimeMode),
    ownerSessionId: textOf(t.ownerSessionId), goal: textOf(t.goal), intent: textOf(t.intent),
    currentNode: textOf(t.currentNode), lastError: textOf(t.lastError),
    spaceId: textOf(metadata.activeSpaceId) || textOf(metadata.spaceId), updatedAt: numberOf(t.updatedAt),
    parentTaskId: textOf(t.parentTaskId),
    graph: listOf(t.graph, readNode),
    checkpoints: listOf(t.checkpoints, (c) => {
      const m = members(c);
      return { id: textOf(m.id), type: textOf(m.type), nodeId: textOf(m.nodeId), summary: textOf(m.summary),
               createdAt: numberOf(m.createdAt) };
    }),
    artifacts: listOf(t.artifacts, (a) => {
      const m = members(a);
      return { id: textOf(m.id), type: textOf(m.type), label: textOf(m.label), path: textOf(m.path),
               createdAt: numberOf(m.createdAt) };
    }),
  };
}

function readTrace(value: unknown): TraceEntry {
  const e = members(value);
  return { id: numberOf(e.id), taskId: textOf(e.taskId), eventType: textOf(e.eventType), nodeId: textOf(e.nodeId),
           createdAt: numberOf(e.createdAt), payload: e.payload ?? null };
}

// Loads of one kind may overlap; only the answer of the latest one is shown.
const latest: Record<string, number> = {};
function begin(kind: string): () => boolean {
  const ticket = (latest[kind] ?? 0) + 1;
  latest[kind] = ticket;
  return () => latest[kind] === ticket;
}

function listPayload(filters: TaskFilters): Record<string, string> {
  const payload: Record<string, string> = {};
  if (filters.taskType.trim()) payload.taskType = filters.taskType.trim();
  if (filters.status.trim()) payload.status = filters.status.trim();
  if (filters.sessionId.trim()) payload.sessionId = filters.sessionId.trim();
  if (filters.spaceId.trim()) payload.spaceId = filters.spaceId.trim();
  return payload;
}

export async function loadTasks(): Promise<void> {
  const current = begin("list");
  const answer = await run("list", "list", "tasks:list", listPayload(tasksStore.get().filters));
  if (!current() || answer === null) return;
  change(() => ({ tasks: listOf(answer, readTask) }));
}

export function setFilters(filters: TaskFilters): void {
  change(() => ({ filters }));
  void loadTasks();
}

export async function openTask(id: string | null): Promise<void> {
  change(() => ({ openId: id, ...(id === null ? { open: null, trace: [] } : {}) }));
  if (id !== null) await refreshOpenTask();
}

export async function refreshOpenTask(): Promise<void> {
  const id = tasksStore.get().openId;
  if (id === null) return;
  const current = begin("detail");
  const task = await call("detail", "detail", "tasks:get", { taskId: id });
  const trace = await call("detail", "trace", "tasks:trace", { taskId: id, includeChildren: true });
  if (!current() || tasksStore.get().openId !== id) return;
  change(() => ({
    ...(task !== null ? { open: readTask(task) } : {}),
    ...(trace !== null ? { trace: listOf(trace, readTrace) } : {}),
  }));
}

export async function resumeTask(id: string): Promise<void> {
  const answer = await run("detail", `resume:${id}`, "tasks:resume", { taskId: id });
  if (answer !== null) notify("detail", "任务已执行完成");
  await refreshAfterChange();
}

export async function cancelTask(id: string): Promise<void> {
  const answer = await run("detail", `cancel:${id}`, "tasks:cancel", { taskId: id });
  if (answer !== null) notify("detail", "任务已取消");
  await refreshAfterChange();
}

export async function createTask(draft: NewTaskDraft): Promise<boolean> {
  const payload: Record<string, string> = {
    taskType: draft.taskType.trim() || "manual", runtimeMode: draft.runtimeMode.trim() || "default",
  };
  if (draft.sessionId.trim()) payload.sessionId = draft.sessionId.trim();
  if (draft.userInput.trim()) payload.userInput = draft.userInput.trim();
  const pickedBefore = tasksStore.get().openId;
  const answer = await run("create", "create", "tasks:create", payload);
  if (answer === null) return false;
  const task = readTask(answer);
  notify("create", `已创建任务 ${task.id}`);
  // The new task opens unless the person picked another one while it was
  // being created (the list can show it before this answer arrives).
  const opening = tasksStore.get().openId === pickedBefore ? openTask(task.id) : Promise.resolve();
  await loadTasks();
  await opening;
  return true;
}

async function refreshAfterChange(): Promise<void> {
  await loadTasks();
  await refreshOpenTask();
}

function applyNodeChange(task: RuntimeTaskView, nodeId: string, status: string, summary: string, error: string,
                         at: number): RuntimeTaskView {
  const graph = task.graph.map((node) => {
    if (node.id !== nodeId) return node;
    const startedAt = status === "running" && node.startedAt === 0 ? at : node.startedAt;
    const completedAt = ["completed", "failed", "skipped"].includes(status) ? at : node.completedAt;
    return { ...node, status, startedAt, completedAt, summary: summary || node.summary, error: error || node.error };
  });
  return { ...task, graph };
}

// A changed node is shown at once; the task is read again once the burst of
// changes is over, for its status, times, checkpoints and artifacts.
let refreshTimer: ReturnType<typeof setTimeout> | null = null;
function scheduleRefresh(): void {
  if (refreshTimer !== null) clearTimeout(refreshTimer);
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    void refreshAfterChange();
  }, 300);
}

let listening = false;
export function startTaskEvents(): void {
  if (listening) return;
  listening = true;
  listen("runtime:event", (value) => {
    const envelope = members(value);
    if (envelope.eventType !== "runtime:task-node-changed") return;
    const taskId = textOf(envelope.taskId);
    const payload = members(envelope.payload);
    const nodeId = textOf(payload.nodeId);
    if (!taskId || !nodeId) return;
    const at = numberOf(envelope.timestamp) || Date.now();
    const apply = (task: RuntimeTaskView) =>
      task.id === taskId
        ? applyNodeChange(task, nodeId, textOf(payload.status), textOf(payload.summary), textOf(payload.error), at)
        : task;
    change((state) => ({ tasks: state.tasks.map(apply), open: state.open ? apply(state.open) : null }));
    scheduleRefresh();
  });
}
