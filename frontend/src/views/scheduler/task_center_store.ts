// The task center of the 定时任务 view: a new scheduled or long-cycle task
// previewed (the verdict, its next run, warnings, similar tasks, reasons),
// drafted from that preview and then confirmed or discarded by the user; the
// drafts kept apart from the tasks; and each task paused or switched on, run
// now, edited or cancelled, each change with the user's reason. It outlives
// the view and reads the tasks again after every change and every "task.*"
// checkpoint.
import { listen } from "../../bridge";
import { listOf, members, textOf, textsOf, wholeNumberOf as whole } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export type TaskKind = "scheduled" | "long_cycle";
export type Section = "form" | "drafts" | "tasks";

// The form a new task, or a task's edit, is written in.
export interface TaskForm {
  kind: TaskKind;
  name: string;
  prompt: string;
  mode: string;
  time: string;
  intervalMinutes: string;
  objective: string;
  stepPrompt: string;
  totalRounds: string;
}

export const emptyForm: TaskForm = {
  kind: "scheduled", name: "", prompt: "", mode: "daily", time: "09:00", intervalMinutes: "60",
  objective: "", stepPrompt: "", totalRounds: "12",
};

export interface Conflict {
  id: string;
  title: string;
  state: string;
}

export interface Preview {
  decision: string;
  policyDecision: string;
  token: string;
  runAt: string;
  label: string;
  nextDueAt: string;
  warnings: string[];
  reasons: string[];
  conflicts: Conflict[];
  // The intent the preview judged: the draft is made of exactly this.
  intent: Record<string, unknown>;
}

export interface TaskItem {
  id: string;
  title: string;
  sourceKind: TaskKind;
  sourceTaskId: string;
  enabled: boolean;
  draft: boolean;
  triggerKind: string;
  nextDueAt: string;
  prompt: string;
  objective: string;
  stepPrompt: string;
  time: string;
  intervalMinutes: string;
  totalRounds: string;
  lastUpdatedReason: string;
  latestStatus: string;
  latestError: string;
  latestExecutionId: string;
}

export interface TaskCenterState extends SectionState<Section> {
  preview: Preview | null;
  items: TaskItem[];
  loaded: boolean;
  // A run 立即运行 started: its task, the run the task had before and the
  // word that it started, which stops once a later run has ended.
  started: { id: string; before: string; notice: string } | null;
  // Drafts confirmed so far: the 新建任务 form lets go of the task it made.
  confirmed: number;
}

export const taskCenterStore = liveStore<TaskCenterState>({
  preview: null, items: [], loaded: false, started: null, confirmed: 0, notices: {}, busy: {},
});
const actions = sectionActions<Section, TaskCenterState>(taskCenterStore);

// The intent a form describes; the task center made it by hand.
export function formIntent(form: TaskForm): Record<string, unknown> {
  const intent: Record<string, unknown> = { kind: form.kind, createdBy: "torvane-task-center" };
  if (form.name.trim()) intent.name = form.name.trim();
  if (form.kind === "long_cycle") {
    intent.objective = form.objective.trim();
    intent.stepPrompt = form.stepPrompt.trim();
    intent.intervalMinutes = whole(form.intervalMinutes);
    intent.totalRounds = whole(form.totalRounds);
  } else {
    intent.prompt = form.prompt.trim();
    intent.mode = form.mode;
    if (form.mode === "interval") intent.intervalMinutes = whole(form.intervalMinutes);
    else intent.time = form.time.trim();
  }
  return intent;
}

// The patch an edit form makes of a task: only the fields of its kind.
export function formPatch(form: TaskForm): Record<string, unknown> {
  const intent = formIntent(form);
  delete intent.kind;
  delete intent.createdBy;
  return intent;
}

function readPreview(value: unknown, intent: Record<string, unknown>): Preview {
  const p = members(value);
  const normalized = members(p.normalized);
  return {
    decision: textOf(p.decision), policyDecision: textOf(p.policyDecision), token: textOf(p.previewToken),
    runAt: textOf(p.previewRunAt), label: textOf(normalized.previewLabel), nextDueAt: textOf(normalized.nextDueAt),
    warnings: textsOf(p.policyWarnings), reasons: textsOf(p.rejectionReasons),
    conflicts: listOf(p.conflictTasks, (c) => {
      const m = members(c);
      return { id: textOf(m.definitionId), title: textOf(m.title), state: textOf(m.lifecycleState) };
    }),
    intent,
  };
}

const numberText = (value: unknown): string => (typeof value === "number" ? String(value) : "");

function readItem(value: unknown): TaskItem {
  const t = members(value);
  const latest = members(t.latestExecution);
  return {
    id: textOf(t.definitionId), title: textOf(t.title),
    sourceKind: textOf(t.sourceKind) === "long_cycle" || textOf(t.kind).startsWith("long_cycle") ? "long_cycle" : "scheduled",
    sourceTaskId: textOf(t.sourceTaskId), enabled: t.enabled === true, draft: t.requiresConfirmation === true,
    triggerKind: textOf(t.triggerKind), nextDueAt: textOf(t.nextDueAt), prompt: textOf(t.prompt),
    objective: textOf(t.objective), stepPrompt: textOf(t.stepPrompt), time: textOf(t.time),
    intervalMinutes: numberText(t.intervalMinutes), totalRounds: numberText(t.totalRounds),
    lastUpdatedReason: textOf(t.lastUpdatedReason), latestStatus: textOf(latest.status),
    latestError: textOf(latest.lastError), latestExecutionId: textOf(latest.executionId),
  };
}

// A task's edit form, filled from the task as listed.
export function itemForm(item: TaskItem): TaskForm {
  return {
    ...emptyForm, kind: item.sourceKind, name: item.title, prompt: item.prompt,
    mode: item.triggerKind || "daily", time: item.time || emptyForm.time,
    intervalMinutes: item.intervalMinutes || emptyForm.intervalMinutes, objective: item.objective,
    stepPrompt: item.stepPrompt, totalRounds: item.totalRounds || emptyForm.totalRounds,
  };
}

export async function loadTasks(): Promise<void> {
  const answer = await actions.call("tasks", "load", "torvane:task-list", { includeDrafts: true });
  if (answer === null) return;
  const items = listOf(members(answer).items, readItem);
  actions.change(() => ({ items, loaded: true }));
  // The form's word that a draft waits below stops once none does.
  const notice = taskCenterStore.get().notices.form;
  if (notice && draftNotices.includes(notice.text) && !items.some((item) => item.draft)) actions.clearNotice("form");
  // The run started by hand has ended: the word that it started stops.
  const { started } = taskCenterStore.get();
  const run = started ? items.find((item) => item.id === started.id) : undefined;
  if (started && (!run || (run.latestExecutionId !== started.before && endedStatuses.includes(run.latestStatus)))) {
    actions.change(() => ({ started: null }));
    if (taskCenterStore.get().notices.tasks?.text === started.notice) actions.clearNotice("tasks");
  }
}

const endedStatuses = ["succeeded", "completed", "failed", "cancelled", "dead_lettered"];

let following = false;
function follow(): void {
  if (following) return;
  following = true;
  listen("runtime:event", (payload) => {
    const type = textOf(members(members(payload).payload).checkpointType);
    if (type.startsWith("task.")) void loadTasks();
  });
  listen("torvane:runner-status", () => void loadTasks());
}

export function openTaskCenter(): void {
  follow();
  void loadTasks();
}

export function clearPreview(): void {
  actions.change(() => ({ preview: null }));
}

export async function previewTask(form: TaskForm): Promise<void> {
  const intent = formIntent(form);
  const answer = await actions.run("form", "preview", "torvane:task-preview", { intent });
  if (answer !== null) actions.change(() => ({ preview: readPreview(answer, intent) }));
}

const draftMade = "草稿已创建，请在下方确认或放弃";
const draftKnown = "已有相同的草稿";
const draftNotices = [draftMade, draftKnown];

// The previewed intent drafted with the preview's token and first run.
export async function draftTask(preview: Preview): Promise<boolean> {
  const answer = await actions.run("form", "draft", "torvane:task-create", {
    intent: preview.intent, previewToken: preview.token, previewRunAt: preview.runAt,
  });
  if (answer === null) return false;
  actions.change(() => ({ preview: null }));
  actions.notify("form", members(answer).created === false ? draftKnown : draftMade);
  await loadTasks();
  return true;
}

async function change(section: Section, action: string, channel: string, payload: unknown, done: string) {
  const answer = await actions.run(section, action, channel, payload);
  if (answer === null) return false;
  actions.notify(section, done);
  await loadTasks();
  return true;
}

export async function decideDraft(item: TaskItem, confirm: boolean): Promise<boolean> {
  const done = await change("drafts", `decide:${item.id}`, "torvane:task-confirm", { draftId: item.id, confirm },
                            confirm ? `已确认：${item.title}` : `已放弃：${item.title}`);
  if (done && confirm) actions.change((state) => ({ confirmed: state.confirmed + 1 }));
  return done;
}

const kindChannel = (item: TaskItem, scheduled: string, longCycle: string) =>
  item.sourceKind === "long_cycle" ? longCycle : scheduled;

export const switchTask = (item: TaskItem, enabled: boolean) =>
  change("tasks", `switch:${item.id}`,
         kindChannel(item, "torvane:runner-set-scheduled-enabled", "torvane:runner-set-long-cycle-enabled"),
         { taskId: item.sourceTaskId, enabled }, enabled ? `已启用：${item.title}` : `已暂停：${item.title}`);

export async function runTaskNow(item: TaskItem): Promise<boolean> {
  const notice = `已开始运行：${item.title}`;
  const before = item.latestExecutionId;
  const answer = await actions.run("tasks", `run:${item.id}`,
    kindChannel(item, "torvane:runner-run-scheduled-now", "torvane:runner-run-long-cycle-now"), { taskId: item.sourceTaskId });
  if (answer === null) return false;
  actions.notify("tasks", notice);
  actions.change(() => ({ started: { id: item.id, before, notice } }));
  await loadTasks();
  return true;
}

export const updateTask = (item: TaskItem, form: TaskForm, reason: string) =>
  change("tasks", `update:${item.id}`, "torvane:task-update",
         { jobDefinitionId: item.id, reason, patch: formPatch(form) }, `已更新：${item.title}`);

export const cancelTask = (item: TaskItem, reason: string, deleteSource: boolean) =>
  change("tasks", `cancel:${item.id}`, "torvane:task-cancel", { jobDefinitionId: item.id, reason, deleteSource },
         deleteSource ? `已取消并删除：${item.title}` : `已取消：${item.title}`);
