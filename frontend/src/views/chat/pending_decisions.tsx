// The chat's word that decisions wait: the review dockets the open session's
// work raised (its subagents' completion claims among them) and are still
// pending, each named, with the way to 团队 → 审批 where they are decided.
import { useLiveStore } from "../live_store";
import { docketsOfSession, pendingDocketStore } from "../team/pending_dockets";
import { openReviewTab } from "../team/team_store";
import { docketTitleWord } from "../words";
import type { ChatState } from "./chat_store";
import "./pending_decisions.css";

// The open session's own ids (the session and its teams' collaboration
// sessions) and the ids of its subagent sessions.
function idsOf(state: ChatState, sessionId: string): { own: string[]; children: string[] } {
  const own = [sessionId];
  const children = (state.saved ?? []).filter((entry) => entry.subagent && entry.parentId === sessionId)
    .map((entry) => entry.id);
  const session = state.sessions.find((s) => s.id === sessionId);
  for (const item of session?.items ?? []) {
    if (item.kind !== "subagents") continue;
    if (item.collabSessionId) own.push(item.collabSessionId);
    for (const row of item.rows) if (row.childSessionId) children.push(row.childSessionId);
  }
  return { own, children };
}

export function PendingDecisions({ state }: { state: ChatState }) {
  const dockets = useLiveStore(pendingDocketStore);
  if (state.openId === null) return null;
  const { own, children } = idsOf(state, state.openId);
  const waiting = own.flatMap((id) => docketsOfSession(dockets, id, children))
    .filter((docket, index, all) => all.findIndex((other) => other.id === docket.id) === index);
  if (waiting.length === 0) return null;
  return (
    <div class="chat-pending-decisions" role="status">
      <span class="chat-pending-text">
        {waiting.length} 项决定等待你处理：{waiting.slice(0, 3).map((docket) => docketTitleWord(docket.title)).join("、")}
        {waiting.length > 3 ? " 等" : ""}
      </span>
      <button type="button" class="chat-pending-open" onClick={openReviewTab}>去 团队 → 审批 处理</button>
    </div>
  );
}
