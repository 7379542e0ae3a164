// The chat sessions the view shows and the channels that act on them: the
// saved sessions as "chat:get-sessions" lists them, the archived ones, the
// conversations opened or started in this run, and each open session's
// context usage. It outlives the chat view, so a reply keeps streaming into
// its session while another view is open.
import { listen, sendChannel } from "../../bridge";
import { callChannel, errorText, members, textOf } from "../channel_call";
import {
  addError, addRoute, addUserMessage, applyRuntimeEvent, attachLaterRun, chooseApproval, newSession, pauseForApproval,
  readEnvelope, refusalReason, retryLastTurn, sessionFromMessages, waitingShellRuns, type ChatSession, type CliRun,
} from "./chat_session";
import { readAuthoringTarget, type AuthoringTarget } from "./authoring_target";
import { applyChildEvent, parentOfChild } from "./subagent_session";
import type { KnowledgeRef } from "./knowledge_picker";
import { sessionOwner, wanderSessionTitle, wanderStoredTitle, type SessionOwner } from "./session_owners";
import { storedTurnParts } from "./stored_turns";

// One saved session as the list shows it.
export interface SavedSession {
  id: string;
  title: string;
  updatedAt: string;
  starred: boolean;
  // The manuscript project the session writes, from its metadata.
  authoring: AuthoringTarget | null;
  // A subagent's session (metadata "isSubagentSession"), listed under the
  // session that spawned it ("parentSessionId").
  subagent: boolean;
  parentId: string;
  // A subagent's role ("roleId").
  roleId: string;
  // Who started it: the person, or the app for a subagent, Torvane, the
  // scheduler, a 漫步 run or a brand analysis.
  owner: SessionOwner;
}

export interface ArchivedSession {
  id: string;
  title: string;
  archivedAt: number | null;
  messageCount: number | null;
}

export interface ContextUsage {
  tokens: number;
  threshold: number;
}

export interface ChatState {
  // Conversations opened or started in this run, with their messages.
  sessions: ChatSession[];
  // The saved sessions, newest first; null until the first listing answered.
  saved: SavedSession[] | null;
  listError: string | null;
  // The archived sessions while that list is shown, else null.
  archived: ArchivedSession[] | null;
  openId: string | null;
  // The open session's usage and the last compaction's message.
  usage: ContextUsage | null;
  compaction: string | null;
  // The last failed action on the list (rename, archive, restore, delete).
  actionError: string | null;
  // Sessions whose messages are being fetched.
  loading: string[];
}

type Listener = (state: ChatState) => void;

let state: ChatState = {
  sessions: [], saved: null, listError: null, archived: null, openId: null, usage: null, compaction: null,
  actionError: null, loading: [],
};
const listeners = new Set<Listener>();
let listening = false;
let lastIdMillis = 0;
let lastListing = 0;

function publish(next: ChatState): void {
  state = next;
  for (const listener of Array.from(listeners)) listener(state);
}

function patch(change: Partial<ChatState>): void {
  publish({ ...state, ...change });
}

// Also how the subagent panel's actions change the session that shows it.
export function changeSession(id: string, change: (session: ChatSession) => ChatSession): void {
  const index = state.sessions.findIndex((session) => session.id === id);
  if (index < 0) return;
  const sessions = [...state.sessions];
  sessions[index] = change(sessions[index]);
  publish({ ...state, sessions });
}

// "session-<ms>", made here so the view knows which events belong to the
// session before the back end has said anything about it.
function newSessionId(): string {
  lastIdMillis = Math.max(Date.now(), lastIdMillis + 1);
  return `session-${lastIdMillis}`;
}

// A 漫步 run's session the back end still calls by its fixed title goes by
// the notes it drew.
function savedTitle(owner: SessionOwner, title: string, metadata: unknown): string {
  if (owner !== "wander" || (title.trim() !== "" && title.trim() !== wanderStoredTitle)) return title;
  return wanderSessionTitle(metadata) ?? title;
}

function readSaved(value: unknown): SavedSession[] {
  const listed: SavedSession[] = [];
  for (const entry of Array.isArray(value) ? value : []) {
    const record = members(entry);
    if (typeof record.id !== "string") continue;
    const metadata = members(record.metadata);
    const owner = sessionOwner(record.id, record.title, record.metadata);
    // A session the app marked archived once its work was done (a brand
    // analysis) stays in its group, as it does after a restart; any other
    // archived session is in 已归档 only.
    if (record.archived === true && (owner === "person" || owner === "subagent")) continue;
    listed.push({
      id: record.id, title: savedTitle(owner, textOf(record.title), record.metadata),
      updatedAt: textOf(record.updatedAt), starred: record.starred === true,
      authoring: readAuthoringTarget(record.metadata),
      subagent: metadata.isSubagentSession === true, parentId: textOf(metadata.parentSessionId),
      roleId: textOf(metadata.roleId), owner,
    });
  }
  return listed;
}

function readArchived(value: unknown): ArchivedSession[] {
  const listed: ArchivedSession[] = [];
  for (const entry of Array.isArray(value) ? value : []) {
    const record = members(entry);
    if (typeof record.id !== "string") continue;
    listed.push({
      id: record.id, title: textOf(record.title),
      archivedAt: typeof record.archivedAt === "number" ? record.archivedAt : null,
      messageCount: typeof record.messageCount === "number" ? record.messageCount : null,
    });
  }
  return listed;
}

// Asks for the saved sessions again; an answer overtaken by a newer ask is dropped.
export function refreshSavedSessions(): Promise<void> {
  const ask = ++lastListing;
  return callChannel("chat:get-sessions").then(
    (value) => { if (ask === lastListing) patch({ saved: readSaved(value), listError: null }); },
    (error) => { if (ask === lastListing) patch({ listError: errorText(error) }); },
  );
}

function refreshArchived(): Promise<void> {
  return callChannel("chat:list-archived-sessions").then(
    (value) => { if (state.archived !== null) patch({ archived: readArchived(value) }); },
    (error) => patch({ actionError: errorText(error) }),
  );
}

export function refreshUsage(id: string): void {
  callChannel("chat:get-context-usage", id).then((value) => {
    if (state.openId !== id) return;
    const usage = members(value);
    const number = (key: string) => (typeof usage[key] === "number" ? (usage[key] as number) : 0);
    patch({ usage: { tokens: number("estimatedEffectiveTokens"), threshold: number("compactThreshold") } });
  }, () => { if (state.openId === id) patch({ usage: null }); });
}

// The reply, tool calls, approvals and errors arrive as runtime events, whose
// envelope names the session; the "chat:" copies of those events do not.
export function startChatEvents(): void {
  if (listening) return;
  listening = true;
  listen("runtime:event", (value) => {
    const envelope = readEnvelope(value);
    if (envelope === null || envelope.sessionId === null) return;
    const id = envelope.sessionId;
    // A child's session is shown under its parent's reply.
    const parent = parentOfChild(state.sessions, id);
    if (parent !== null) changeSession(parent, (s) => applyChildEvent(s, id, envelope.eventType, envelope.payload));
    const wasRunning = state.sessions.find((session) => session.id === id)?.running ?? false;
    changeSession(id, (s) => applyRuntimeEvent(s, envelope));
    const now = state.sessions.find((session) => session.id === id);
    // A finished turn moves its session up the list and changes its usage.
    if (wasRunning && now && !now.running) {
      refreshSavedSessions();
      if (state.openId === id) refreshUsage(id);
    }
  });
  listen("chat:session-title-updated", (value) => {
    const body = members(value);
    if (typeof body.sessionId !== "string" || typeof body.title !== "string") return;
    const id = body.sessionId;
    const title = body.title;
    changeSession(id, (session) => ({ ...session, title }));
    if (state.saved) patch({ saved: state.saved.map((entry) => (entry.id === id ? { ...entry, title } : entry)) });
  });
}

export function chatState(): ChatState {
  return state;
}

export function subscribeChat(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// The channel's status words as the CLI runtime's events give them.
const eventStatus = (status: string) => (status === "waiting-approval" ? "awaiting_escalation" : status.replace(/-/g, "_"));

// A stored shell card that waited for approval: once approved, the command
// ran as a new execution ("continuedByExecutionId"); the card shows that
// run's state and output, or the waiting one's end when it was denied.
async function readLaterRun(sessionId: string, waitingId: string): Promise<void> {
  const waiting = members(await callChannel("cli-runtime:get-execution", { executionId: waitingId }).catch(() => null));
  const continued = textOf(members(members(waiting.execution).metadata).continuedByExecutionId);
  const snapshot = continued
    ? members(await callChannel("cli-runtime:get-execution", { executionId: continued }).catch(() => null))
    : waiting;
  const execution = members(snapshot.execution);
  const status = eventStatus(textOf(execution.status));
  if (status === "" || (!continued && status === "awaiting_escalation")) return;
  const output = [textOf(snapshot.stdoutTail), textOf(snapshot.stderrTail)].filter((part) => part !== "").join("\n");
  const metadata = members(execution.metadata);
  const refused = !continued && textOf(metadata.escalationStatus) === "denied";
  const run: CliRun = {
    executionId: textOf(execution.id), output, status,
    exitCode: typeof execution.exitCode === "number" ? execution.exitCode : null, escalation: "",
    refusal: refused ? refusalReason(textOf(metadata.escalationNote)) : null,
  };
  changeSession(sessionId, (session) => attachLaterRun(session, waitingId, run));
}

// `null` opens an empty composer; the first message then makes the session.
// A saved session not opened yet in this run shows its stored messages.
export function openChatSession(id: string | null): void {
  patch({ openId: id, usage: null, compaction: null });
  if (id === null) return;
  refreshUsage(id);
  if (state.sessions.some((session) => session.id === id) || state.loading.includes(id)) return;
  const title = state.saved?.find((entry) => entry.id === id)?.title ?? "";
  patch({ loading: [...state.loading, id] });
  // The cards come from the stored tool results; without them the messages
  // still show.
  const toolResults = callChannel("sessions:get-tool-results", { sessionId: id }).catch(() => []);
  // A routed query's route line and 子代理 panel, and how a last turn without
  // a reply ended, come from the session's other stored records.
  const turnParts = storedTurnParts(id).catch(() => ({}));
  Promise.all([callChannel("chat:get-messages", id), toolResults, turnParts]).then(
    ([records, tools, parts]) => {
      const loading = state.loading.filter((other) => other !== id);
      if (state.sessions.some((session) => session.id === id)) patch({ loading });
      else {
        const session = sessionFromMessages(id, title, records, tools, parts);
        patch({ loading, sessions: [...state.sessions, session] });
        for (const waiting of waitingShellRuns(session)) void readLaterRun(id, waiting);
      }
    },
    (error) => {
      const session = addError(newSession(id, title), errorText(error));
      patch({ loading: state.loading.filter((other) => other !== id), sessions: [...state.sessions, session] });
    },
  );
}

// `names`: how the attachments are shown with the message.
// The open session that takes a turn (a new one when none is open), with the
// user's message added.
function sessionForTurn(message: string, names: string[] = []): string {
  let id = state.openId;
  if (id === null) {
    id = newSessionId();
    publish({ ...state, sessions: [newSession(id), ...state.sessions], openId: id });
  } else if (!state.sessions.some((session) => session.id === id)) {
    // A saved session whose messages have not arrived yet still takes the turn.
    const title = state.saved?.find((entry) => entry.id === id)?.title ?? "";
    publish({ ...state, sessions: [...state.sessions, newSession(id!, title)] });
  }
  const sessionId = id;
  changeSession(sessionId, (session) => addUserMessage(session, message, names));
  return sessionId;
}

// `knowledge`: the library items named with "#", sent as the message's
// knowledge references.
export function sendChatMessage(message: string, attachments: unknown[] = [], names: string[] = [],
                                knowledge: KnowledgeRef[] = []): void {
  const sessionId = sessionForTurn(message, names);
  const payload: Record<string, unknown> = { sessionId, message };
  if (attachments.length > 0) payload.attachments = attachments;
  if (knowledge.length > 0) payload.knowledgeReferences = knowledge;
  sendChannel("chat:send-message", payload).catch((error) =>
    changeSession(sessionId, (session) => addError(session, errorText(error))));
}

// A failed turn asked again in its place: the session's last message of the
// person runs once more, and the back end keeps that stored message instead
// of storing it a second time.
export function retryChatTurn(sessionId: string): void {
  const session = state.sessions.find((entry) => entry.id === sessionId);
  if (!session || session.running) return;
  const last = [...session.items].reverse().find((item) => item.kind === "user");
  if (!last || last.kind !== "user") return;
  if (state.openId !== sessionId) openChatSession(sessionId);
  changeSession(sessionId, retryLastTurn);
  sendChannel("chat:send-message", { sessionId, message: last.text, retryLastMessage: true }).catch((error) =>
    changeSession(sessionId, (current) => addError(current, errorText(error))));
}

// A routed query (路由执行) in the open session: the reply streams in as a
// chat turn's does; the answer's route and team summaries go above it; a
// query held for approval shows the chat's approval item meanwhile.
// `realSubagents` (真实子代理): the team's roles run as child agents, each in a
// session of its own.
export function sendRoutedQuery(message: string, realSubagents = false): void {
  const sessionId = sessionForTurn(message);
  callChannel("runtime:query", { sessionId, message, metadata: { useRealSubagents: realSubagents } }).then(
    (answer) => {
      changeSession(sessionId, (session) => {
        const routed = addRoute(session, answer);
        return members(answer).pendingApproval === true ? pauseForApproval(routed) : routed;
      });
      refreshSavedSessions();
    },
    (error) => changeSession(sessionId, (session) => addError(session, errorText(error))),
  );
}

export function cancelChatGeneration(sessionId: string): void {
  sendChannel("chat:cancel", { sessionId }).catch((error) =>
    changeSession(sessionId, (session) => addError(session, errorText(error), false)));
}

export function answerChatApproval(sessionId: string, callId: string, confirmed: boolean): void {
  changeSession(sessionId, (session) => chooseApproval(session, callId, confirmed));
  sendChannel("chat:confirm-tool", { callId, confirmed }).catch((error) =>
    changeSession(sessionId, (session) => chooseApproval(session, callId, undefined, errorText(error))));
}

// The list actions answer whether they went through; a refusal is shown.
function act(request: Promise<unknown>): Promise<boolean> {
  patch({ actionError: null });
  return request.then(() => true, (error) => {
    patch({ actionError: errorText(error) });
    return false;
  });
}

export async function renameChatSession(id: string, title: string): Promise<boolean> {
  const done = await act(callChannel("chat:rename-session", { sessionId: id, title }));
  if (done) {
    changeSession(id, (session) => ({ ...session, title }));
    await refreshSavedSessions();
  }
  return done;
}

function forget(id: string): void {
  patch({
    sessions: state.sessions.filter((session) => session.id !== id),
    openId: state.openId === id ? null : state.openId,
    usage: state.openId === id ? null : state.usage,
    compaction: state.openId === id ? null : state.compaction,
  });
}

export async function archiveChatSession(id: string): Promise<void> {
  if (await act(callChannel("chat:archive-session", id))) {
    forget(id);
    await refreshSavedSessions();
    if (state.archived !== null) await refreshArchived();
  }
}

export async function deleteChatSession(id: string): Promise<void> {
  if (await act(callChannel("chat:delete-session", id))) {
    forget(id);
    await refreshSavedSessions();
    if (state.archived !== null) await refreshArchived();
  }
}

export async function restoreChatSession(id: string): Promise<void> {
  if (await act(callChannel("chat:unarchive-session", id))) {
    await refreshSavedSessions();
    await refreshArchived();
  }
}

export function showArchivedSessions(shown: boolean): void {
  patch({ archived: shown ? [] : null, actionError: null });
  if (shown) refreshArchived();
}

export function compactChatContext(id: string): void {
  patch({ compaction: "正在压缩…" });
  callChannel("chat:compact-context", id).then(
    (value) => {
      if (state.openId !== id) return;
      patch({ compaction: textOf(members(value).message) || "已完成" });
      refreshUsage(id);
    },
    (error) => { if (state.openId === id) patch({ compaction: errorText(error) }); },
  );
}
