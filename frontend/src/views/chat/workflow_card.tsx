// The card of a "workflow" call (the in-app command tool): the action (or
// "app_cli.command" and its command line), the call's update lines, then its
// answer summarised (a count, help lines as a list) with the JSON behind 详情
// as text; a failed call in words, its action, code, message and hint behind
// 详情. A waiting "approval.request"
// shows its docket (title, summary, body, time left) with 批准 and 拒绝, then
// its outcome or its timeout. Every text is shown as text.
import type { JSX } from "preact";
import { useEffect, useMemo, useState } from "preact/hooks";
import { members } from "../channel_call";
import { toolNameWord } from "../words";
import { toolFailureWords } from "./chat_words";
import { useLiveStore } from "../live_store";
import type { ToolItem } from "./chat_session";
import {
  approvalLimitMs, approvalOutcome, isApprovalRequest, readWorkflowAnswer, workflowCall, type WorkflowAnswer,
  type WorkflowCallFacts,
} from "./workflow_result";
import {
  decideApprovalDocket, docketSection, readApprovalDocket, workflowDocketStore, type ApprovalDocket,
} from "./workflow_docket_store";
import "./workflow_card.css";

function leftText(millis: number): string {
  const seconds = Math.max(0, Math.ceil(millis / 1000));
  const minutes = Math.floor(seconds / 60);
  return minutes > 0 ? `${minutes} 分 ${seconds % 60} 秒` : `${seconds} 秒`;
}

// Counts down once a second while shown.
function TimeLeft({ until }: { until: number }) {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return <span class="workflow-time-left muted">剩余 {leftText(until - now)}</span>;
}

// `ended`: the call has its answer, so the docket is only shown for what it asked.
function DocketPrompt({ callId, facts, docket, ended }: {
  callId: string; facts: WorkflowCallFacts; docket: ApprovalDocket; ended: boolean;
}) {
  const { notices, busy } = useLiveStore(workflowDocketStore);
  const notice = notices[docketSection(callId)];
  const until = docket.expiresAt ?? docket.createdAt + approvalLimitMs(facts.payload);
  const pending = docket.status === "pending";
  return (
    <div class="workflow-docket" data-docket-id={docket.id}>
      <div class="workflow-docket-title">{docket.title}</div>
      {docket.summary && <p class="workflow-docket-summary">{docket.summary}</p>}
      {docket.body && docket.body !== docket.summary && <p class="workflow-docket-body">{docket.body}</p>}
      {ended ? null : pending ? (
        <div class="chat-actions">
          <TimeLeft until={until} />
          <button class="approve" disabled={busy[`decide:${callId}`] === true}
                  onClick={() => decideApprovalDocket(callId, docket.id, true)}>批准</button>
          <button class="reject" disabled={busy[`decide:${callId}`] === true}
                  onClick={() => decideApprovalDocket(callId, docket.id, false)}>拒绝</button>
        </div>
      ) : <p class="muted">{docket.status === "approved" ? "已批准，等待继续…" : "已处理，等待继续…"}</p>}
      {notice && <p class={notice.error ? "error" : "muted"}>{notice.text}</p>}
    </div>
  );
}

function ApprovalEnd({ data }: { data: unknown }) {
  const outcome = approvalOutcome(data);
  if (!outcome) return null;
  return (
    <div class="workflow-approval-outcome" data-status={outcome.status}>
      {outcome.status === "resolved" ? (outcome.confirmed ? "已批准" : "已拒绝") : `等待超时：${outcome.message}`}
    </div>
  );
}

// An approval request's part of a card: its docket while the call waits,
// its outcome once it ended. Also shown under a subagent's row for the
// request of the child's own session.
export function ApprovalRequestPart({ callId, input, output }: {
  callId: string; input: unknown; output?: { success: boolean; content: string };
}) {
  const facts = useMemo(() => workflowCall(input), [input]);
  const live = useLiveStore(workflowDocketStore).dockets[callId];
  const answer = output ? readWorkflowAnswer(output.content, output.success) : null;
  // A call read back from its stored result names its docket in its answer.
  const docket = live ?? (answer?.kind === "ok" ? readApprovalDocket(members(answer.data).docket) : null);
  return (
    <>
      {docket && <DocketPrompt callId={callId} facts={facts} docket={docket} ended={answer !== null} />}
      {answer?.kind === "ok" && <ApprovalEnd data={answer.data} />}
    </>
  );
}

export function WorkflowCall({ item }: { item: ToolItem }) {
  const facts = useMemo(() => workflowCall(item.input), [item.input]);
  const answer = useMemo(
    () => (item.output ? readWorkflowAnswer(item.output.content, item.output.success) : null), [item.output]);
  const docket = useLiveStore(workflowDocketStore).dockets[item.callId];
  const approval = isApprovalRequest(facts);
  const failed = answer !== null && answer.kind !== "ok";
  const status = !answer ? (approval && docket ? "等待审批" : "运行中") : failed ? "失败" : "完成";
  const action = <span class="workflow-action">{facts.action || "（未指定操作）"}</span>;
  const command = facts.command && <pre class="workflow-command">{facts.command}</pre>;
  if (failed) return <FailedWorkflowCall item={item} answer={answer} action={action} command={command} />;
  return (
    <div class="chat-tool chat-workflow" data-action={facts.action}>
      <div class="chat-tool-head">
        {toolNameWord("workflow")} · {action} · <span class="workflow-status">{status}</span>
      </div>
      {command}
      {(item.updates ?? []).length > 0 && (
        <ul class="workflow-updates">
          {item.updates!.map((line, index) => <li key={index}>{line}</li>)}
        </ul>
      )}
      {approval && !answer && <ApprovalRequestPart callId={item.callId} input={item.input} />}
      {answer?.kind === "ok" && (
        <>
          {answer.count !== null && <div class="workflow-count muted">{answer.count} 条结果</div>}
          {answer.help.length > 0 && (
            <ul class="workflow-help">{answer.help.map((line, index) => <li key={index}>{line}</li>)}</ul>
          )}
          {approval && <ApprovalRequestPart callId={item.callId} input={item.input} output={item.output} />}
          <details class="workflow-details">
            <summary>详情</summary>
            <pre class="workflow-json">
              {typeof answer.data === "string" ? answer.data : JSON.stringify(answer.data, null, 2)}
            </pre>
          </details>
        </>
      )}
    </div>
  );
}

// A failed call reads as the other failed tool cards: the tool by its name,
// the call not finished (or the app's own Chinese words), and behind 详情
// what it asked (the action, the command line) and what it was answered
// (the code, the message, the hint).
function FailedWorkflowCall({ item, answer, action, command }: {
  item: ToolItem; answer: WorkflowAnswer; action: JSX.Element; command: JSX.Element | "" | undefined;
}) {
  const facts = useMemo(() => workflowCall(item.input), [item.input]);
  const { words, raw } = useMemo(() => toolFailureWords(item.output?.content ?? ""), [item.output]);
  return (
    <div class="chat-tool chat-workflow failed" data-action={facts.action}>
      <div class="chat-tool-head">
        {toolNameWord("workflow")} · <span class="workflow-status">失败</span>
      </div>
      <div class="workflow-error chat-tool-error error">
        <span class="chat-tool-error-words">{words}</span>
        <details class="chat-tool-error-detail">
          <summary>详情</summary>
          <div class="workflow-asked muted">{action}</div>
          {command}
          {answer.kind === "error" ? (
            <pre>
              {answer.code && <span class="workflow-error-code">{answer.code}</span>}
              {answer.code && " "}{answer.message}
              {answer.hint && <span class="workflow-error-hint">{"\n"}{answer.hint}</span>}
            </pre>
          ) : answer.kind === "text" && raw !== null && <pre>{answer.text}</pre>}
        </details>
      </div>
    </div>
  );
}
