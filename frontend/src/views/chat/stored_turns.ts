// What a reopened session's stored records tell beyond its messages and
// cards: each routed query's route line and 子代理 panel, rebuilt from the
// route and orchestration checkpoints the query stored and the children's
// own sessions (their times and the approval a child asked for), and how a
// last turn without a reply ended (cut off when the program stopped, or
// failed with its error).
import { callChannel, members, textOf } from "../channel_call";
import {
  addError, newItemKey, newSession, routeItemOf, storedTime, type ChatItem, type ErrorItem, type StoredTurnParts,
} from "./chat_session";
import type { SubagentRow, SubagentsItem } from "./chat_items";
import { isApprovalRequest, workflowCall } from "./workflow_result";

// The error a run the program's start found still running ends with.
const cutOffByRestart = "agent run interrupted by application restart";

export const interruptedText = "这次回答被中断了：程序在回答完成前退出";

// A child's own session as "sessions:get" answers it.
export interface ChildFacts {
  createdAt: number;
  updatedAt: number;
  toolResults: unknown;
}

// The child's start is its session's making; its end, the last record of
// its own transcript (its session is touched again after the spawn ends).
export function childFactsOf(answer: unknown): ChildFacts {
  const body = members(answer);
  // The summary carries the session record as "chatSession".
  const session = members(body.chatSession ?? members(body.session).chatSession);
  const written = (Array.isArray(body.transcript) ? body.transcript : []).map((record) => storedTime(members(record).createdAt));
  const updatedAt = written.length > 0 ? Math.max(...written) : storedTime(session.updatedAt);
  return { createdAt: storedTime(session.createdAt), updatedAt, toolResults: body.toolResults };
}

// The checkpoints of one type, oldest first.
function checkpointsOf(checkpoints: unknown, type: string): { at: number; summary: string; payload: unknown }[] {
  return (Array.isArray(checkpoints) ? checkpoints : [])
    .map((entry) => members(entry))
    .filter((entry) => textOf(entry.checkpointType) === type)
    .map((entry) => ({ at: storedTime(entry.createdAt), summary: textOf(entry.summary), payload: entry.payload }))
    .sort((a, b) => a.at - b.at);
}

// The children a stored orchestration ran in sessions of their own.
export function storedChildIds(checkpoints: unknown): string[] {
  const ids: string[] = [];
  for (const orchestration of checkpointsOf(checkpoints, "runtime.orchestration")) {
    const outputs = members(orchestration.payload).outputs;
    for (const output of Array.isArray(outputs) ? outputs : []) {
      const id = textOf(members(output).childSessionId);
      if (id !== "" && !ids.includes(id)) ids.push(id);
    }
  }
  return ids;
}

// The approval request a child's session asked through the command tool, as
// its row showed it.
function docketCallOf(toolResults: unknown): SubagentRow["docketCall"] {
  for (const record of Array.isArray(toolResults) ? toolResults : []) {
    const body = members(record);
    if (textOf(body.toolName) !== "workflow") continue;
    const input = members(body.payload).arguments ?? {};
    if (!isApprovalRequest(workflowCall(input))) continue;
    return {
      callId: textOf(body.callId), input,
      output: { success: body.success === true, content: textOf(body.resultText) || textOf(body.summaryText) },
    };
  }
  return null;
}

// The panel of one stored orchestration: a row per child that ran in a
// session of its own. Children of one stage start together; a child made
// after every child before it had finished began the next stage.
function storedPanel(payload: unknown, children: Map<string, ChildFacts>): SubagentsItem | null {
  const outputs = members(payload).outputs;
  const rows: SubagentRow[] = [];
  for (const output of Array.isArray(outputs) ? outputs : []) {
    const body = members(output);
    const childSessionId = textOf(body.childSessionId);
    if (childSessionId === "") continue;
    const child = children.get(childSessionId);
    const startedAt = child?.createdAt ?? 0;
    const earlier = rows.filter((row) => row.stage === (rows[rows.length - 1]?.stage ?? 1));
    const stage = rows.length === 0 ? 1
      : earlier.every((row) => row.finishedAt !== null && startedAt >= row.finishedAt) && startedAt > 0
        ? rows[rows.length - 1].stage + 1 : rows[rows.length - 1].stage;
    const failed = textOf(body.status) === "failed";
    rows.push({
      childSessionId, childTaskId: textOf(body.childTaskId), roleId: textOf(body.roleId), stage,
      status: failed ? "failed" : "completed", summary: failed ? "" : textOf(body.summary),
      error: failed ? textOf(body.summary) : "", startedAt, finishedAt: child ? child.updatedAt : null,
      approval: null, docketCall: child ? docketCallOf(child.toolResults) : null,
    });
  }
  if (rows.length === 0) return null;
  return { kind: "subagents", key: newItemKey(), collabSessionId: "", collabTitle: "", rows };
}

// Each stored routed query's route line with its panel, at the time its
// route was stored (with the orchestration it ran before its reply).
export function storedRouteParts(checkpoints: unknown,
                                 children: Map<string, ChildFacts>): NonNullable<StoredTurnParts["turnParts"]> {
  const orchestrations = checkpointsOf(checkpoints, "runtime.orchestration");
  return checkpointsOf(checkpoints, "runtime.route").map((route) => {
    // The orchestration stored with this route: the first not earlier than it.
    const orchestration = orchestrations.find((entry) => entry.at >= route.at);
    const routePayload = { ...members(route.payload) };
    if (textOf(routePayload.reasoning) === "") routePayload.reasoning = route.summary;
    const items: ChatItem[] = [routeItemOf({ route: routePayload, orchestration: orchestration?.payload })];
    const panel = orchestration ? storedPanel(orchestration.payload, children) : null;
    if (panel) items.push(panel);
    return { at: route.at, items };
  });
}

// How the session's newest run ended when its last message has no reply:
// cut off by the program's end, or failed with its error; null when no run
// of the session says so.
export function unansweredItem(runs: unknown, sessionId: string): ErrorItem | null {
  const run = (Array.isArray(runs) ? runs : [])
    .map((entry) => members(entry))
    .filter((entry) => textOf(entry.sessionId) === sessionId)
    .sort((a, b) => storedTime(b.updatedAt) - storedTime(a.updatedAt))[0];
  if (!run || textOf(run.status) !== "failed") return null;
  const error = textOf(run.error);
  const failed = addError(newSession(sessionId), error === cutOffByRestart ? interruptedText : error || "执行异常").items;
  const last = failed[failed.length - 1];
  return last && last.kind === "error" ? last : null;
}

// Everything above for one session, read from its stored records; what
// cannot be read leaves out only its own part.
export async function storedTurnParts(sessionId: string): Promise<StoredTurnParts> {
  const [stored, runs] = await Promise.all([
    callChannel("sessions:get", { sessionId }).catch(() => null),
    callChannel("agent-runs:list", {}).catch(() => []),
  ]);
  const checkpoints = members(stored).checkpoints;
  const children = new Map<string, ChildFacts>();
  await Promise.all(storedChildIds(checkpoints).map(async (child) => {
    const answer = await callChannel("sessions:get", { sessionId: child }).catch(() => null);
    if (answer) children.set(child, childFactsOf(answer));
  }));
  return { turnParts: storedRouteParts(checkpoints, children), unanswered: unansweredItem(runs, sessionId) };
}
