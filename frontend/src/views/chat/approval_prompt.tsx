// A confirmation a tool call asks for, as the chat shows it: what it is
// about, 批准 and 拒绝 until one is pressed, then the choice and, once the
// back end answered, its answer. Used for the chat's own confirmations and
// for a subagent's under its row.
import type { ApprovalItem } from "./chat_session";

export type ApprovalFacts = Pick<ApprovalItem, "name" | "title" | "description" | "impact" | "choice" | "answer" | "failure">;

export function ApprovalPrompt({ item, onAnswer }: { item: ApprovalFacts; onAnswer: (confirmed: boolean) => void }) {
  const answered = item.answer !== undefined;
  return (
    <div class="chat-approval">
      <div class="chat-tool-head">需要确认：{item.title || item.name}</div>
      {item.description && <p>{item.description}</p>}
      {item.impact && <p class="muted">影响：{item.impact}</p>}
      {answered ? (
        <p class="chat-approval-answer">{item.answer}</p>
      ) : item.choice !== undefined ? (
        <p class="muted">{item.choice ? "已批准，等待执行…" : "已拒绝…"}</p>
      ) : (
        <div class="chat-actions">
          <button class="approve" onClick={() => onAnswer(true)}>批准</button>
          <button class="reject" onClick={() => onAnswer(false)}>拒绝</button>
        </div>
      )}
      {item.failure && <p class="error">{item.failure}</p>}
    </div>
  );
}
