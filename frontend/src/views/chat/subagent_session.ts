// The 子代理 panel of a routed reply that ran real subagents, as the chat
// session keeps it: the collaboration session the spawn works in, one row per
// child from its "runtime:subagent-started" and "runtime:subagent-finished"
// events, and a confirmation a child's own session asks for. Every function
// returns a new session and leaves the one it was given untouched.
import { members, textOf } from "../channel_call";
import type { ChatItem, ChatSession, ChildApproval, SubagentRow, SubagentsItem } from "./chat_items";
import { isApprovalRequest, workflowCall } from "./workflow_result";

// The source of the collaboration sessions a spawn makes for its children.
export const subagentCollabSource = "real-subagent-orchestration";

// The panel's shapes, for the view that draws it.
export type { SubagentRow, SubagentsItem } from "./chat_items";

// The panel of the turn that began with the last user message, if it has one.
function turnPanelIndex(items: ChatItem[]): number {
  for (let i = items.length - 1; i >= 0; --i) {
    const item = items[i];
    if (item.kind === "user") return -1;
    if (item.kind === "subagents") return i;
  }
  return -1;
}

// The turn's panel changed by `edit`, made first (at the turn's end) when the
// turn has none.
function changePanel(session: ChatSession, newKey: () => number,
                     edit: (panel: SubagentsItem) => SubagentsItem): ChatSession {
  const items = [...session.items];
  const at = turnPanelIndex(items);
  if (at >= 0) {
    items[at] = edit(items[at] as SubagentsItem);
  } else {
    const fresh: SubagentsItem = { kind: "subagents", key: newKey(), collabSessionId: "", collabTitle: "", rows: [] };
    items.push(edit(fresh));
  }
  return { ...session, items };
}

function changeRow(panel: SubagentsItem, childSessionId: string, edit: (row: SubagentRow) => SubagentRow): SubagentsItem {
  return { ...panel, rows: panel.rows.map((row) => (row.childSessionId === childSessionId ? edit(row) : row)) };
}

// The session after a subagent or collaboration event of one of its turns;
// `at` is the event's time. Other events leave it as it is.
export function applySubagentEvent(session: ChatSession, eventType: string, payload: unknown, at: number,
                                   newKey: () => number): ChatSession {
  const body = members(payload);
  if (eventType === "runtime:collab-session-changed") {
    const collab = members(body.session);
    // Only a spawn's own collaboration session, announced while its turn runs.
    if (textOf(collab.source) !== subagentCollabSource || !session.running) return session;
    return changePanel(session, newKey, (panel) => ({
      ...panel, collabSessionId: textOf(body.collabSessionId) || textOf(collab.id), collabTitle: textOf(collab.title),
    }));
  }
  const childSessionId = textOf(body.childSessionId);
  // The in-process orchestration's starts name no child session: no row.
  if (childSessionId === "") return session;
  if (eventType === "runtime:subagent-started") {
    return changePanel(session, newKey, (panel) => {
      if (panel.rows.some((row) => row.childSessionId === childSessionId)) return panel;
      const last = panel.rows[panel.rows.length - 1];
      const stage = !last ? 1 : panel.rows.some((row) => row.stage === last.stage && row.status !== "running")
        ? last.stage + 1 : last.stage;
      const row: SubagentRow = {
        childSessionId, childTaskId: textOf(body.childTaskId), roleId: textOf(body.roleId), stage, status: "running",
        summary: "", error: "", startedAt: at, finishedAt: null, approval: null,
        docketCall: null,
      };
      return { ...panel, rows: [...panel.rows, row] };
    });
  }
  if (eventType === "runtime:subagent-finished") {
    if (!hasChild(session, childSessionId)) return session;
    return changePanel(session, newKey, (panel) => changeRow(panel, childSessionId, (row) => ({
      ...row, status: textOf(body.status) || "completed", summary: textOf(body.summary), error: textOf(body.error),
      finishedAt: at, approval: row.approval && row.approval.answer === undefined && textOf(body.status) !== "completed"
        ? { ...row.approval, answer: textOf(body.error) || "子代理已结束" } : row.approval,
    })));
  }
  return session;
}

function panels(session: ChatSession): SubagentsItem[] {
  return session.items.filter((item): item is SubagentsItem => item.kind === "subagents");
}

function hasChild(session: ChatSession, childSessionId: string): boolean {
  return panels(session).some((panel) => panel.rows.some((row) => row.childSessionId === childSessionId));
}

// The session whose panel lists `childSessionId` as a child, if any.
export function parentOfChild(sessions: ChatSession[], childSessionId: string): string | null {
  return sessions.find((session) => hasChild(session, childSessionId))?.id ?? null;
}

// Changes the row of `childSessionId` wherever the session's panels list it.
function changeChild(session: ChatSession, childSessionId: string, edit: (row: SubagentRow) => SubagentRow): ChatSession {
  return {
    ...session,
    items: session.items.map((item) =>
      item.kind === "subagents" && item.rows.some((row) => row.childSessionId === childSessionId)
        ? changeRow(item, childSessionId, edit) : item),
  };
}

// An event of a child's own session, as far as the parent's panel shows it:
// its confirmation request or command-tool approval request, and the answer
// that ends it.
export function applyChildEvent(session: ChatSession, childSessionId: string, eventType: string,
                                payload: unknown): ChatSession {
  const body = members(payload);
  if (eventType === "runtime:tool-start" && textOf(body.name) === "workflow" && isApprovalRequest(workflowCall(body.input))) {
    const docketCall = { callId: textOf(body.callId), input: body.input };
    return changeChild(session, childSessionId, (row) => ({ ...row, docketCall }));
  }
  if (eventType === "runtime:tool-end" && textOf(body.name) === "workflow") {
    const output = members(body.output);
    if (output.partial === true) return session;
    const callId = textOf(body.callId);
    return changeChild(session, childSessionId, (row) => row.docketCall && row.docketCall.callId === callId
      ? { ...row, docketCall: { ...row.docketCall, output: { success: output.success === true, content: textOf(output.content) } } }
      : row);
  }
  if (eventType === "runtime:checkpoint" && textOf(body.checkpointType) === "chat.tool_confirm_request") {
    const request = members(body.payload);
    const details = members(request.details);
    const approval: ChildApproval = {
      callId: textOf(request.callId), name: textOf(request.name), title: textOf(details.title),
      description: textOf(details.description), impact: textOf(details.impact),
    };
    if (approval.callId === "") return session;
    return changeChild(session, childSessionId, (row) => ({ ...row, approval }));
  }
  if (eventType === "runtime:tool-end" && textOf(body.name) === "confirmation") {
    const callId = textOf(body.callId);
    const output = members(body.output);
    return changeChild(session, childSessionId, (row) => row.approval && row.approval.callId === callId
      ? { ...row, approval: { ...row.approval, answer: textOf(output.content), choice: output.success === true } }
      : row);
  }
  return session;
}

// The user's choice on a child's confirmation; undefined brings the buttons back.
export function chooseChildApproval(session: ChatSession, childSessionId: string, callId: string,
                                    choice: boolean | undefined): ChatSession {
  return changeChild(session, childSessionId, (row) => row.approval && row.approval.callId === callId
    ? { ...row, approval: { ...row.approval, choice } } : row);
}

// Whether a session of this run is a child some panel lists.
export function isPanelChild(sessions: ChatSession[], id: string): boolean {
  return parentOfChild(sessions, id) !== null;
}

export function isSubagentEvent(eventType: string): boolean {
  return eventType === "runtime:subagent-started" || eventType === "runtime:subagent-finished" ||
    eventType === "runtime:collab-session-changed";
}
