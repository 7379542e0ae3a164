// The teams as the 团队 view shows them: the collaboration sessions, the open
// one with its members, tasks, mailbox and reports, and the 审批 tab's task
// panel and pending review dockets. It outlives the view, so a change that
// arrives while another view is open still shows when the view comes back.
// Collaboration events cause one re-read per 250 ms at most; an open active
// session asks its members for reports every 60 s.
import { listen } from "../../bridge";
import { listOf, members, numberOf, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";
import { pendingDocketStore, readPendingDocket } from "./pending_dockets";

export interface TeamSession {
  id: string;
  title: string;
  objective: string;
  status: string;
  coordinatorMemberId: string;
  updatedAt: number;
}

export interface TeamMember {
  id: string;
  displayName: string;
  roleId: string;
  status: string;
  currentTaskId: string;
  lastReportAt: number;
}

export interface TeamTask {
  id: string;
  title: string;
  status: string;
  priority: number;
  memberId: string;
  reviewerMemberId: string;
  leaseOwner: string;
  leaseExpiresAt: number;
  progressPercent: number | null;
  resultSummary: string;
  failureReason: string;
}

export interface TeamMessage {
  id: string;
  fromMemberId: string;
  toMemberId: string;
  body: string;
  readAt: number;
  createdAt: number;
}

export interface TeamReport {
  id: string;
  memberId: string;
  taskId: string;
  status: string;
  summary: string;
  createdAt: number;
}

export interface DocketOption {
  id: string;
  label: string;
}

export interface Docket {
  id: string;
  title: string;
  summary: string;
  body: string;
  riskLevel: string;
  status: string;
  options: DocketOption[];
}

export interface PanelItem {
  id: string;
  sourceLabel: string;
  title: string;
  status: string;
  owner: string;
  progress: number;
}

export type Section = "sessions" | "session" | "members" | "tasks" | "mailbox" | "tick" | "review";
export type { Notice };

export interface TeamState {
  tab: "team" | "review";
  sessions: TeamSession[];
  openId: string | null;
  session: TeamSession | null;
  members: TeamMember[];
  tasks: TeamTask[];
  mailbox: TeamMessage[];
  reports: TeamReport[];
  dockets: Docket[];
  panel: PanelItem[];
  tick: string;
  notices: Partial<Record<Section, Notice>>;
  busy: Partial<Record<string, boolean>>;
}

export const teamStore = liveStore<TeamState>({
  tab: "team", sessions: [], openId: null, session: null, members: [], tasks: [], mailbox: [], reports: [],
  dockets: [], panel: [], tick: "", notices: {}, busy: {},
});

const { change, notify, run, call } = sectionActions<Section, TeamState>(teamStore);

function readSession(value: unknown): TeamSession {
  const s = members(value);
  return { id: textOf(s.id), title: textOf(s.title), objective: textOf(s.objective), status: textOf(s.status),
           coordinatorMemberId: textOf(s.coordinatorMemberId), updatedAt: numberOf(s.updatedAt) };
}

function readMember(value: unknown): TeamMember {
  const m = members(value);
  return { id: textOf(m.id), displayName: textOf(m.displayName), roleId: textOf(m.roleId), status: textOf(m.status),
           currentTaskId: textOf(m.currentTaskId), lastReportAt: numberOf(m.lastReportAt) };
}

function readTask(value: unknown): TeamTask {
  const t = members(value);
  return {
    id: textOf(t.id), title: textOf(t.title), status: textOf(t.status), priority: numberOf(t.priority),
    memberId: textOf(t.memberId), reviewerMemberId: textOf(t.reviewerMemberId), leaseOwner: textOf(t.leaseOwner),
    leaseExpiresAt: numberOf(t.leaseExpiresAt),
    progressPercent: typeof t.progressPercent === "number" ? t.progressPercent : null,
    resultSummary: textOf(t.resultSummary), failureReason: textOf(t.failureReason),
  };
}

function readMessage(value: unknown): TeamMessage {
  const m = members(value);
  return { id: textOf(m.id), fromMemberId: textOf(m.fromMemberId), toMemberId: textOf(m.toMemberId),
           body: textOf(m.body), readAt: numberOf(m.readAt), createdAt: numberOf(m.createdAt) };
}

function readReport(value: unknown): TeamReport {
  const r = members(value);
  return { id: textOf(r.id), memberId: textOf(r.memberId), taskId: textOf(r.taskId), status: textOf(r.status),
           summary: textOf(r.summary), createdAt: numberOf(r.createdAt) };
}

function readDocket(value: unknown): Docket {
  const d = members(value);
  const options = listOf(d.options, (o) => {
    const m = members(o);
    const id = textOf(m.id) || textOf(o);
    return { id, label: textOf(m.label) || textOf(m.title) || id };
  }).filter((o) => o.id);
  return { id: textOf(d.id), title: textOf(d.title), summary: textOf(d.summary), body: textOf(d.body),
           riskLevel: textOf(d.riskLevel), status: textOf(d.status), options };
}

function readPanelItem(value: unknown): PanelItem {
  const p = members(value);
  return { id: textOf(p.id), sourceLabel: textOf(p.sourceLabel), title: textOf(p.title), status: textOf(p.status),
           owner: textOf(p.owner), progress: numberOf(p.progress) };
}

export const memberName = (state: TeamState, id: string): string =>
  state.members.find((m) => m.id === id)?.displayName || (id ? id : "未分配");

export async function loadSessions(): Promise<void> {
  const answer = await call("sessions", "sessions", "team-runtime:list-sessions", {});
  if (answer !== null) change(() => ({ sessions: listOf(answer, readSession) }));
}

export async function refreshOpenSession(): Promise<void> {
  const id = teamStore.get().openId;
  if (id === null) return;
  const answer = await call("session", "session", "team-runtime:get-session",
                            { sessionId: id, mailboxLimit: 100, reportLimit: 100 });
  if (answer === null || teamStore.get().openId !== id) return;
  const snapshot = members(answer);
  change(() => ({
    session: readSession(snapshot.session), members: listOf(snapshot.members, readMember),
    tasks: listOf(snapshot.tasks, readTask), mailbox: listOf(snapshot.mailbox, readMessage),
    reports: listOf(snapshot.reports, readReport),
  }));
}

export async function openSession(id: string | null): Promise<void> {
  change(() => ({ openId: id, session: null, members: [], tasks: [], mailbox: [], reports: [], tick: "" }));
  await refreshOpenSession();
}

export async function createSession(objective: string, title: string): Promise<boolean> {
  const payload: Record<string, string> = { runtimeMode: "team" };
  if (objective.trim()) payload.objective = objective.trim();
  if (title.trim()) payload.title = title.trim();
  const answer = await run("sessions", "create", "team-runtime:create-session", payload);
  if (answer === null) return false;
  notify("sessions", "已创建团队");
  await loadSessions();
  await openSession(readSession(answer).id);
  return true;
}

export async function setSessionStatus(id: string, action: "pause" | "resume" | "archive"): Promise<void> {
  const answer = await run("session", `${action}:${id}`, `team-runtime:${action}-session`, { sessionId: id });
  if (answer !== null) notify("session", { pause: "已暂停", resume: "已恢复", archive: "已归档" }[action]);
  await refreshAll();
}

export async function addMember(name: string, roleId: string): Promise<boolean> {
  const sessionId = teamStore.get().openId;
  if (!sessionId) return false;
  const payload: Record<string, string> = { sessionId };
  if (name.trim()) payload.displayName = name.trim();
  if (roleId.trim()) payload.roleId = roleId.trim();
  const answer = await run("members", "add", "team-runtime:add-member", payload);
  if (answer === null) return false;
  notify("members", "已添加成员");
  await refreshOpenSession();
  return true;
}

export async function renameMember(memberId: string, name: string): Promise<boolean> {
  const sessionId = teamStore.get().openId;
  const answer = await run("members", `rename:${memberId}`, "team-runtime:rename-member",
                           { sessionId, memberId, displayName: name });
  await refreshOpenSession();
  return answer !== null;
}

export async function shutdownMember(memberId: string): Promise<void> {
  const sessionId = teamStore.get().openId;
  await run("members", `shutdown:${memberId}`, "team-runtime:shutdown-member", { sessionId, memberId });
  await refreshOpenSession();
}

export interface NewTaskDraft {
  objective: string;
  memberId: string;
  reviewerMemberId: string;
  priority: string;
}

export async function createTask(draft: NewTaskDraft): Promise<boolean> {
  const sessionId = teamStore.get().openId;
  if (!sessionId) return false;
  const payload: Record<string, unknown> = { sessionId };
  if (draft.objective.trim()) payload.objective = draft.objective.trim();
  if (draft.memberId) payload.memberId = draft.memberId;
  if (draft.reviewerMemberId) payload.reviewerMemberId = draft.reviewerMemberId;
  const priority = Number.parseInt(draft.priority, 10);
  if (Number.isFinite(priority)) payload.priority = priority;
  const answer = await run("tasks", "create", "team-runtime:create-task", payload);
  if (answer === null) return false;
  notify("tasks", "已创建任务");
  await refreshOpenSession();
  return true;
}

export async function assignTask(taskId: string, memberId: string): Promise<void> {
  await run("tasks", `assign:${taskId}`, "team-runtime:update-task", { taskId, memberId });
  await refreshOpenSession();
}

export type TaskAction = "claim" | "start" | "complete" | "fail" | "cancel" | "retry";

export async function taskAction(task: TeamTask, action: TaskAction): Promise<void> {
  const payload: Record<string, unknown> = { taskId: task.id };
  if (action === "claim" && task.memberId) payload.memberId = task.memberId;
  await run("tasks", `${action}:${task.id}`, `team-runtime:${action}-task`, payload);
  await refreshOpenSession();
}

export async function sendMessage(toMemberId: string, body: string): Promise<boolean> {
  const sessionId = teamStore.get().openId;
  const payload: Record<string, string> = { sessionId: sessionId ?? "", body, fromKind: "user" };
  if (toMemberId) payload.toMemberId = toMemberId;
  const answer = await run("mailbox", "send", "team-runtime:send-message", payload);
  if (answer === null) return false;
  notify("mailbox", "已发送");
  await refreshOpenSession();
  return true;
}

export async function markAllRead(): Promise<void> {
  const sessionId = teamStore.get().openId;
  const answer = await run("mailbox", "read", "team-runtime:read-mailbox", { sessionId, markRead: true });
  if (answer !== null) notify("mailbox", `已读 ${Array.isArray(answer) ? answer.length : 0} 条`);
  await refreshOpenSession();
}

export async function tickReports(): Promise<void> {
  const sessionId = teamStore.get().openId;
  if (!sessionId) return;
  const answer = await run("tick", "tick", "team-runtime:tick-reports", { sessionId });
  if (answer === null) return;
  const o = members(answer);
  change(() => ({
    tick: `已请求汇报 ${numberOf(o.requestedReportCount)} 次，停滞报告 ${numberOf(o.staleReportCount)} 份，` +
      `活跃成员 ${numberOf(o.activeMemberCount)}，${o.coordinatorShouldWake === true ? "总监应当接手" : "总监无需接手"}`,
  }));
  await refreshOpenSession();
}

export async function loadReview(): Promise<void> {
  const panel = await call("review", "panel", "task-panel:list", { limit: 500 });
  const dockets = await call("review", "dockets", "review:dockets:list", { status: "pending" });
  change(() => ({
    ...(panel !== null ? { panel: listOf(members(panel).items, readPanelItem) } : {}),
    ...(dockets !== null ? { dockets: listOf(dockets, readDocket) } : {}),
  }));
  if (dockets !== null) pendingDocketStore.update(() => listOf(dockets, readPendingDocket).filter((d) => d.id !== ""));
}

// Opens 团队 on its 审批 tab, from whichever view is showing.
export function openReviewTab(): void {
  change(() => ({ tab: "review" }));
  startTeamEvents();
  void loadReview();
  if (location.hash !== "#team") location.hash = "#team";
}

export type DocketChoice = "approve" | "reject" | "requestChanges" | "skip" | "archive";

export async function decideDocket(id: string, choice: DocketChoice, comment: string, optionId: string): Promise<boolean> {
  let answer: unknown;
  if (choice === "skip" || choice === "archive") {
    answer = await run("review", `${choice}:${id}`, `review:dockets:${choice}`, { docketId: id });
  } else {
    const payload: Record<string, string> = { docketId: id, decision: choice };
    if (comment.trim()) payload.comment = comment.trim();
    if (optionId) payload.selectedOptionId = optionId;
    answer = await run("review", `${choice}:${id}`, "review:dockets:decide", payload);
  }
  if (answer !== null) notify("review", "已处理审批");
  await loadReview();
  return answer !== null;
}

async function refreshAll(): Promise<void> {
  await loadSessions();
  await refreshOpenSession();
}

// One re-read per 250 ms at most, however many events arrive.
let rereadTimer: ReturnType<typeof setTimeout> | null = null;
let lastReread = 0;
function scheduleReread(): void {
  if (rereadTimer !== null) return;
  const wait = Math.max(0, lastReread + 250 - Date.now());
  rereadTimer = setTimeout(() => {
    rereadTimer = null;
    lastReread = Date.now();
    void refreshAll();
    if (teamStore.get().tab === "review") void loadReview();
  }, wait);
}

let listening = false;
export function startTeamEvents(): void {
  if (listening) return;
  listening = true;
  listen("runtime:event", (value) => {
    const type = textOf(members(value).eventType);
    // A CLI escalation decided elsewhere (its card) closes its docket too.
    if (type === "runtime:review-docket-changed" || type === "runtime:cli-escalation-resolved") {
      void loadReview();
    } else if (type.startsWith("runtime:collab-")) {
      scheduleReread();
    }
  });
}

export const isLeaseExpired = (task: TeamTask, now: number): boolean => task.leaseExpiresAt > 0 && task.leaseExpiresAt < now;

// A team room opened by the agent (the answer of "team-runtime:guide-create",
// whose route says "open-team") opens this view on the new session, from
// whichever view is showing.
function teamRouteOf(value: unknown, depth = 0): string | null {
  if (depth > 4 || value === null || typeof value !== "object") return null;
  const m = members(value);
  if (m.torvaneAction === "open-team" && textOf(m.teamSessionId)) return textOf(m.teamSessionId);
  for (const inner of Object.values(m)) {
    const found = teamRouteOf(inner, depth + 1);
    if (found) return found;
  }
  return null;
}

function parsedContent(content: unknown): unknown {
  if (typeof content !== "string") return content;
  try {
    return JSON.parse(content);
  } catch {
    return null;
  }
}

let routing = false;
export function startTeamRoutes(): void {
  if (routing) return;
  routing = true;
  listen("runtime:event", (value) => {
    const envelope = members(value);
    if (envelope.eventType !== "runtime:tool-end") return;
    const output = members(members(envelope.payload).output);
    if (output.success === false) return;
    const sessionId = teamRouteOf(parsedContent(output.content));
    if (!sessionId) return;
    change(() => ({ tab: "team" }));
    startTeamEvents();
    void loadSessions();
    void openSession(sessionId);
    if (location.hash !== "#team") location.hash = "#team";
  });
}
