// The 子代理 panel under a routed reply that ran real subagents: the
// collaboration session the children work in, one row per child (its role,
// stage, state, summary or error and times), a link that opens the child's
// session read only, a child's confirmation request under its row, and 停止
// for the whole spawn. Every text is shown as text.
import { useLiveStore } from "../live_store";
import { localTime } from "../time_text";
import { openChatSession } from "./chat_store";
import type { SubagentRow, SubagentsItem } from "./subagent_session";
import { answerChildApproval, spawnSection, stopSpawn, subagentPanelStore } from "./subagent_store";
import { ApprovalPrompt } from "./approval_prompt";
import { ApprovalRequestPart } from "./workflow_card";
import "./subagent_panel.css";
import { roleWord } from "../words";

const statusWords: Record<string, string> = { running: "运行中", completed: "完成", failed: "失败" };

function ChildRow({ sessionId, row }: { sessionId: string; row: SubagentRow }) {
  return (
    <li class={`subagent-row subagent-${row.status}`} data-status={row.status} data-role={row.roleId}>
      <div class="subagent-row-head">
        <span class="subagent-role">{roleWord(row.roleId)}</span>
        <span class="subagent-stage muted">阶段 {row.stage}</span>
        <span class="subagent-status">{statusWords[row.status] ?? row.status}</span>
        <span class="subagent-time muted">
          {row.startedAt > 0 && localTime(row.startedAt)}
          {row.startedAt > 0 && row.finishedAt !== null ? ` – ${localTime(row.finishedAt)}` : ""}
        </span>
        <button type="button" class="subagent-open" title={row.childSessionId}
                onClick={() => openChatSession(row.childSessionId)}>查看会话</button>
      </div>
      {row.summary && <div class="subagent-summary">{row.summary}</div>}
      {row.error && <div class="subagent-error error">{row.error}</div>}
      {row.approval && (
        <ApprovalPrompt item={row.approval}
                        onAnswer={(confirmed) => answerChildApproval(sessionId, row.childSessionId, row.approval!.callId, confirmed)} />
      )}
      {row.docketCall && (
        <div class="subagent-docket">
          <ApprovalRequestPart callId={row.docketCall.callId} input={row.docketCall.input} output={row.docketCall.output} />
        </div>
      )}
    </li>
  );
}

export function SubagentPanel({ sessionId, item }: { sessionId: string; item: SubagentsItem }) {
  const { notices, busy } = useLiveStore(subagentPanelStore);
  const notice = notices[spawnSection(sessionId)];
  const running = item.rows.some((row) => row.status === "running");
  return (
    <div class="chat-tool chat-subagents">
      <div class="chat-tool-head">
        子代理{item.collabTitle && <span class="subagent-collab muted"> · 协作会话 {item.collabTitle}</span>}
        {running && (
          <button type="button" class="subagent-stop" disabled={busy[`stop:${sessionId}`] === true}
                  onClick={() => stopSpawn(sessionId)}>停止</button>
        )}
      </div>
      {item.rows.length === 0 ? <p class="muted">正在启动子代理…</p> : (
        <ul class="subagent-rows">
          {item.rows.map((row) => <ChildRow key={row.childSessionId} sessionId={sessionId} row={row} />)}
        </ul>
      )}
      {notice && <p class={notice.error ? "error" : "muted"}>{notice.text}</p>}
    </div>
  );
}
