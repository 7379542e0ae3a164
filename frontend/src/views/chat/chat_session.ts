// One chat session as the chat view shows it, and how the back end's runtime
// events change it. Every function here returns a new session and leaves the
// one it was given untouched, so the view re-renders what changed.
import { errorAsksToSignInAgain, messageKeptInDetail, shownErrorDetail, shownErrorMessage, shownToolDescription } from "./chat_words";
import type {
  ApprovalItem, AssistantItem, ChatItem, ChatSession, CliRun, ErrorItem, RouteItem, SubagentsItem, ToolItem, UserItem,
} from "./chat_items";
import { applySubagentEvent, isSubagentEvent } from "./subagent_session";
import { parseToolResult } from "./tool_result";

// The transcript's shapes, for the views that take them with the session's
// functions.
export type {
  ApprovalItem, AssistantItem, ChatItem, ChatSession, CliRun, ErrorItem, NoticeItem, RouteItem, ToolItem, UserItem,
} from "./chat_items";

// The most of a command-line run's output a tool item keeps (the newest).
export const cliOutputLimit = 200_000;

// Shown under a reply the user stopped, live and once it is read back.
export const stoppedNotice = "已停止生成";

// The body of every "runtime:event".
export interface RuntimeEnvelope {
  eventType: string;
  sessionId: string | null;
  payload: unknown;
  // When the back end sent it (milliseconds), else when it arrived.
  timestamp: number;
}

let nextKey = 1;
const newKey = () => nextKey++;
// A key for an item made outside this file (a stored turn's panel).
export const newItemKey = newKey;

type Members = Record<string, unknown>;

function members(value: unknown): Members {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Members) : {};
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function readEnvelope(value: unknown): RuntimeEnvelope | null {
  const body = members(value);
  if (typeof body.eventType !== "string") return null;
  return {
    eventType: body.eventType,
    sessionId: typeof body.sessionId === "string" ? body.sessionId : null,
    payload: body.payload,
    timestamp: typeof body.timestamp === "number" && body.timestamp > 0 ? body.timestamp : Date.now(),
  };
}

export function newSession(id: string, title = ""): ChatSession {
  return { id, title, items: [], running: false, stopped: false };
}

// When a stored record was made, in milliseconds (0 when unknown): a number,
// a text of digits or a date text.
export function storedTime(value: unknown): number {
  if (typeof value === "number") return value;
  const written = text(value);
  if (/^\d+$/.test(written)) return Number(written);
  const parsed = Date.parse(written);
  return Number.isNaN(parsed) ? 0 : parsed;
}

// A stored tool result as the card its call showed while the turn ran: the
// tool, what it was asked, how it ended and what it answered. A stored
// confirmation becomes the approval it answered.
function storedToolItem(record: unknown): ToolItem | ApprovalItem | null {
  const body = members(record);
  const name = text(body.toolName);
  if (name === "") return null;
  const payload = members(body.payload);
  const input = payload.arguments ?? {};
  const content = text(body.resultText) || text(body.summaryText);
  const success = body.success === true;
  if (name === "confirmation") {
    const asked = members(input);
    return {
      kind: "approval", key: newKey(), callId: text(body.callId), name, title: text(asked.title),
      description: text(asked.description) || text(asked.summary), impact: text(asked.impact),
      choice: success, answer: content,
    };
  }
  return {
    kind: "tool", key: newKey(), callId: text(body.callId), name, input, description: "", partial: "",
    output: { success, content },
  };
}

// A saved session's stored messages as the transcript shows them, with the
// cards of its stored tool results where their turns ran them: after the
// message that asked and before the reply that followed.
// `turnParts`: what a turn showed above its reply besides the cards (a routed
// query's route and 子代理 panel), each placed after the last message of the
// person made before it. `unanswered`: shown after a last message of the
// person that has no reply (the turn failed or was cut off).
export interface StoredTurnParts {
  turnParts?: { at: number; items: ChatItem[] }[];
  unanswered?: ChatItem | null;
}

export function sessionFromMessages(id: string, title: string, records: unknown, toolResults: unknown = [],
                                    extras: StoredTurnParts = {}): ChatSession {
  // rank: 0 a person's message, 1 a card, 2 a reply.
  const placed: { at: number; rank: number; order: number; items: ChatItem[] }[] = [];
  let order = 0;
  for (const record of Array.isArray(records) ? records : []) {
    const message = members(record);
    const content = text(message.displayContent) || text(message.content);
    const at = storedTime(message.createdAt);
    if (message.role === "user") {
      placed.push({ at, rank: 0, order: order++, items: [{ kind: "user", key: newKey(), text: content, attachments: [] }] });
    } else if (message.role === "assistant") {
      const items: ChatItem[] = [{ kind: "assistant", key: newKey(), text: content, thought: "", open: false }];
      // The part of a reply the user stopped, kept as it was shown.
      if (members(message.metadata).stopped === true) items.push({ kind: "notice", key: newKey(), text: stoppedNotice });
      placed.push({ at, rank: 2, order: order++, items });
    }
  }
  for (const record of Array.isArray(toolResults) ? toolResults : []) {
    const item = storedToolItem(record);
    if (item) placed.push({ at: storedTime(members(record).createdAt), rank: 1, order: order++, items: [item] });
  }
  // Messages keep their stored order; a card goes right before the first
  // reply made after it, so after the message that asked (which some turns
  // store only together with their reply).
  const messages = placed.filter((entry) => entry.rank !== 1);
  const cards = placed.filter((entry) => entry.rank === 1).sort((a, b) => a.at - b.at || a.order - b.order);
  const parts = new Map<number, ChatItem[]>();
  for (const part of extras.turnParts ?? []) {
    let asked = -1;
    messages.forEach((message, index) => { if (message.rank === 0 && message.at <= part.at) asked = index; });
    if (asked >= 0) parts.set(asked, [...(parts.get(asked) ?? []), ...part.items]);
  }
  const items: ChatItem[] = [];
  let next = 0;
  messages.forEach((message, index) => {
    if (message.rank === 2) while (next < cards.length && cards[next].at <= message.at) items.push(...cards[next++].items);
    items.push(...message.items, ...(parts.get(index) ?? []));
  });
  while (next < cards.length) items.push(...cards[next++].items);
  const lastAsks = messages.length > 0 && messages[messages.length - 1].rank === 0;
  if (extras.unanswered && lastAsks) items.push(extras.unanswered);
  return { id, title, items, running: false, stopped: false };
}

// The executions a reopened session's shell cards stopped at while they
// waited for the person's approval: a card whose run was approved later
// shows that run, read with `attachLaterRun`.
export function waitingShellRuns(session: ChatSession): string[] {
  const ids: string[] = [];
  for (const item of session.items) {
    if (item.kind !== "tool" || item.name !== "shell" || item.cli || !item.output) continue;
    const answer = members(parseToolResult(item.output.content));
    if ((answer.status === "awaiting_escalation" || answer.status === "pending") && typeof answer.executionId === "string")
      ids.push(answer.executionId);
  }
  return ids;
}

// The card of the execution `waitingId` shows `run`, the run it became.
export function attachLaterRun(session: ChatSession, waitingId: string, run: CliRun): ChatSession {
  const items = session.items.map((item) => {
    if (item.kind !== "tool" || item.name !== "shell" || item.cli || !item.output) return item;
    return members(parseToolResult(item.output.content)).executionId === waitingId ? { ...item, cli: run } : item;
  });
  return withItems(session, items);
}

function withItems(session: ChatSession, items: ChatItem[], running = session.running): ChatSession {
  return { ...session, items, running };
}

// Closes the reply being streamed, so what follows starts a new block.
function closeOpenReply(items: ChatItem[]): ChatItem[] {
  const last = items[items.length - 1];
  if (last && last.kind === "assistant" && last.open) return [...items.slice(0, -1), { ...last, open: false }];
  return items;
}

// Whether the turn that began with the last user message shows any reply text.
function turnHasReply(items: ChatItem[]): boolean {
  for (let i = items.length - 1; i >= 0; --i) {
    const item = items[i];
    if (item.kind === "user") return false;
    if (item.kind === "assistant" && item.text !== "") return true;
  }
  return false;
}

function appendReply(session: ChatSession, stream: string, content: string): ChatSession {
  const items = session.items;
  const last = items[items.length - 1];
  const thought = stream === "thought";
  if (last && last.kind === "assistant" && last.open) {
    const grown = thought ? { ...last, thought: last.thought + content } : { ...last, text: last.text + content };
    return withItems(session, [...items.slice(0, -1), grown]);
  }
  const fresh: AssistantItem = {
    kind: "assistant", key: newKey(), text: thought ? "" : content, thought: thought ? content : "", open: true,
  };
  return withItems(session, [...items, fresh]);
}

// The whole reply, when the turn ends without having streamed it.
function finishReply(session: ChatSession, content: string, running: boolean): ChatSession {
  let items = closeOpenReply(session.items);
  if (content !== "" && !turnHasReply(items))
    items = [...items, { kind: "assistant", key: newKey(), text: content, thought: "", open: false }];
  return withItems(session, items, running);
}

function startTool(session: ChatSession, payload: Members): ChatSession {
  const tool: ToolItem = {
    kind: "tool", key: newKey(), callId: text(payload.callId), name: text(payload.name),
    input: payload.input ?? {}, description: shownToolDescription(text(payload.description)), partial: "",
  };
  return withItems(session, [...closeOpenReply(session.items), tool]);
}

function updateTool(session: ChatSession, payload: Members, ended: boolean): ChatSession {
  const callId = text(payload.callId);
  const output = members(payload.output);
  const content = text(output.content);
  const items = [...session.items];
  // The answer to an approval comes back as the end of a "confirmation" call.
  const approval = items.findIndex((item) => item.kind === "approval" && item.callId === callId);
  if (ended && text(payload.name) === "confirmation" && approval >= 0) {
    items[approval] = { ...(items[approval] as ApprovalItem), answer: content, choice: output.success === true };
    return withItems(session, items);
  }
  let index = -1;
  for (let i = items.length - 1; i >= 0; --i) {
    const item = items[i];
    if (item.kind === "tool" && item.callId === callId && !item.output) { index = i; break; }
  }
  if (index < 0) {
    items.push({ kind: "tool", key: newKey(), callId, name: text(payload.name), input: {}, description: "", partial: "" });
    index = items.length - 1;
  }
  const tool = items[index] as ToolItem;
  items[index] = ended && output.partial !== true
    ? { ...tool, output: { success: output.success === true, content } }
    : { ...tool, partial: tool.partial + content, updates: [...(tool.updates ?? []), content] };
  return withItems(session, items);
}

function requestApproval(session: ChatSession, request: Members): ChatSession {
  const details = members(request.details);
  const approval: ApprovalItem = {
    kind: "approval", key: newKey(), callId: text(request.callId), name: text(request.name),
    title: text(details.title), description: text(details.description), impact: text(details.impact),
  };
  return withItems(session, [...closeOpenReply(session.items), approval]);
}

// The word the back end uses for a missing official sign-in.
export const signInRequired = "official_auth_required";

// Whether the error's message, its code or the raw text it was made from
// names the missing official sign-in.
function asksForSignIn(message: string, details: Members): boolean {
  return [message, details.code, details.errorCode, details.reason, details.raw]
    .some((value) => typeof value === "string" && value.includes(signInRequired));
}

// An error ends the turn unless `endsTurn` says otherwise (a cancel that
// failed leaves the turn running). `details` are the other members of the
// error event.
export function addError(session: ChatSession, message: string, endsTurn = true, details: unknown = {}): ChatSession {
  const items = closeOpenReply(session.items);
  const extra = members(details);
  // A detail or hint that only repeats what is already shown is left out.
  const adds = (value: unknown, ...shown: string[]) => {
    const added = text(value).trim();
    return added !== "" && !shown.some((before) => before.includes(added)) ? added : "";
  };
  const raw = text(extra.detail).trim() !== "" ? text(extra.detail) : text(extra.raw);
  const shown = shownErrorMessage(message, raw);
  // A message the view worded anew keeps the text it was read from in the detail.
  const rawDetail = !messageKeptInDetail(message, shown) || raw.includes(message.trim()) ? raw : `${message}\n${raw}`;
  const detail = adds(shownErrorDetail(rawDetail), shown);
  const hint = adds(extra.hint, shown, detail);
  const signIn = asksForSignIn(message, extra) || errorAsksToSignInAgain(message, extra);
  const item: ErrorItem = { kind: "error", key: newKey(), message: shown, detail, hint, signIn };
  return withItems(session, [...items, item], endsTurn ? false : session.running);
}

function applyCheckpoint(session: ChatSession, payload: Members): ChatSession {
  const inner = members(payload.payload);
  switch (text(payload.checkpointType)) {
    case "chat.response_end":
      return finishReply(session, text(inner.content), session.running);
    case "chat.error":
      return addError(session, text(inner.message) || text(payload.summary), true, inner);
    case "chat.cancelled":
      return {
        ...withItems(session, [...closeOpenReply(session.items), { kind: "notice", key: newKey(), text: stoppedNotice }], false),
        stopped: true,
      };
    case "chat.tool_confirm_request":
      return requestApproval(session, inner);
    default:
      return session;
  }
}

function findCliTool(items: ChatItem[], match: (tool: ToolItem) => boolean): number {
  for (let i = items.length - 1; i >= 0; --i) {
    const item = items[i];
    if (item.kind === "tool" && match(item)) return i;
  }
  return -1;
}

// The reason a person typed when refusing an approval: the decision's note,
// unless it is the runtime's own note for a refusal without one.
export const refusalReason = (note: string): string => (note === "cli escalation denied by user" ? "" : note.trim());

// A run that waits for the person's approval; once approved, the command
// runs as a new execution of the same call.
const waitingRun = (run: CliRun | undefined) => run?.status === "awaiting_escalation" || run?.status === "pending";

// The CLI runtime's events of a "shell" call: the execution names the call
// (its `tool`), later events name the execution.
function applyCliEvent(session: ChatSession, type: string, payload: Members): ChatSession {
  const executionId = text(payload.executionId);
  if (executionId === "") return session;
  const items = [...session.items];
  const index = type === "runtime:cli-execution-started"
    ? findCliTool(items, (tool) => tool.name === "shell" && tool.callId === text(payload.tool) &&
        (!tool.cli || (waitingRun(tool.cli) && tool.cli.executionId !== executionId)))
    : findCliTool(items, (tool) => tool.cli?.executionId === executionId);
  if (index < 0) return session;
  const tool = items[index] as ToolItem;
  const run: CliRun = tool.cli && tool.cli.executionId === executionId
    ? tool.cli : { executionId, output: "", status: "", exitCode: null, escalation: "", refusal: null };
  let next: CliRun = run;
  if (type === "runtime:cli-execution-log") {
    const output = run.output + text(payload.content);
    next = { ...run, output: output.length > cliOutputLimit ? output.slice(output.length - cliOutputLimit) : output };
  } else if (type === "runtime:cli-escalation-requested") {
    next = { ...run, escalation: text(payload.description) || text(payload.title) };
  } else if (type === "runtime:cli-escalation-resolved") {
    // Decided: the card no longer waits; a refusal keeps its reason.
    next = { ...run, escalation: "", refusal: text(payload.status) === "denied" ? refusalReason(text(payload.summary)) : null };
  } else if (type === "runtime:cli-execution-started" || type === "runtime:cli-execution-status") {
    next = {
      ...run, status: text(payload.status),
      exitCode: typeof payload.exitCode === "number" ? payload.exitCode : run.exitCode,
    };
  } else {
    return session;
  }
  items[index] = { ...tool, cli: next };
  return withItems(session, items);
}

// The session after one runtime event addressed to it.
export function applyRuntimeEvent(session: ChatSession, envelope: RuntimeEnvelope): ChatSession {
  const payload = members(envelope.payload);
  // After a stop only an answer to an approval and the end of the stopped
  // spawn's children still change the session.
  if (isSubagentEvent(envelope.eventType))
    return applySubagentEvent(session, envelope.eventType, payload, envelope.timestamp, newKey);
  if (session.stopped && !(envelope.eventType === "runtime:tool-end" && text(payload.name) === "confirmation"))
    return session;
  switch (envelope.eventType) {
    case "runtime:text-delta":
      return text(payload.content) === "" ? session : appendReply(session, text(payload.stream) || "response", text(payload.content));
    case "runtime:tool-start":
      return startTool(session, payload);
    case "runtime:tool-update":
      return updateTool(session, payload, false);
    case "runtime:tool-end":
      return updateTool(session, payload, true);
    case "runtime:checkpoint":
      return applyCheckpoint(session, payload);
    case "runtime:done":
      return finishReply(session, text(payload.content), false);
    case "runtime:cli-execution-started":
    case "runtime:cli-execution-status":
    case "runtime:cli-execution-log":
    case "runtime:cli-escalation-requested":
    case "runtime:cli-escalation-resolved":
      return applyCliEvent(session, envelope.eventType, payload);
    default:
      return session;
  }
}

export function addUserMessage(session: ChatSession, message: string, attachments: string[] = []): ChatSession {
  const item: UserItem = { kind: "user", key: newKey(), text: message, attachments };
  return { ...withItems(session, [...closeOpenReply(session.items), item], true), stopped: false };
}

// A failed turn asked again in its place: what followed the person's last
// message goes, and the turn runs again from that message.
export function retryLastTurn(session: ChatSession): ChatSession {
  let at = session.items.length - 1;
  while (at >= 0 && session.items[at].kind !== "user") --at;
  if (at < 0) return session;
  return { ...withItems(session, session.items.slice(0, at + 1), true), stopped: false };
}

// `choice` undefined with a failure: the answer did not reach the back end
// and the buttons come back.
export function chooseApproval(session: ChatSession, callId: string, choice: boolean | undefined,
                               failure?: string): ChatSession {
  return withItems(session, session.items.map((item) =>
    item.kind === "approval" && item.callId === callId ? { ...item, choice, failure } : item));
}

// The route and the team's summaries of a routed query's answer (or of its
// stored route and orchestration).
export function routeItemOf(answer: unknown): RouteItem {
  const body = members(answer);
  const route = members(body.route);
  const outputs = members(body.orchestration).outputs;
  const roles = (Array.isArray(outputs) ? outputs : [])
    .map((output) => members(output))
    .filter((output) => text(output.roleId).trim() !== "")
    .map((output) => ({ roleId: text(output.roleId).trim(), summary: text(output.summary).trim() }));
  return {
    kind: "route", key: newKey(), intent: text(route.intent), role: text(route.recommendedRole),
    reasoning: text(route.reasoning), roles,
  };
}

// The route and the team's summaries of a routed query's answer, placed
// right after the question they belong to (above its reply).
export function addRoute(session: ChatSession, answer: unknown): ChatSession {
  const item = routeItemOf(answer);
  let at = session.items.length;
  for (let i = session.items.length - 1; i >= 0; --i) {
    if (session.items[i].kind === "user") {
      at = i + 1;
      break;
    }
  }
  return withItems(session, [...session.items.slice(0, at), item, ...session.items.slice(at)]);
}

// A routed query that waits for its approval is not running meanwhile.
export function pauseForApproval(session: ChatSession): ChatSession {
  return withItems(session, session.items, false);
}
