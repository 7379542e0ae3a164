// The card of a command waiting for the user's approval: what will run, what
// it needs beyond the sandbox in one plain statement with when to refuse
// (the runtime's own lines, paths and fingerprints behind 详情), and the
// scope of the grant. Shown in
// the 命令行 view and in the chat of the command's session.
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import { Field } from "../../components/field";
import { approve, cliStore, deny, type ApprovalScope, type CliApproval, type CliState } from "./cli_store";

// The runtime's title of a command's request, in the person's words.
const titleWords: Record<string, string> = { "CLI 需要额外权限": "这条命令需要额外权限" };

const scopes: [ApprovalScope, string][] = [["once", "仅这一次"], ["session", "当前会话"], ["always", "始终允许"]];

// A runtime line about code the sandbox can write (a script or module of the
// workspace, with its folder and fingerprint): said in the open as one plain
// statement, the line itself behind 详情.
const writableCode = /沙箱(可以)?(可写|写入)/;
const codeStatement = "这条命令会运行工作区里的代码，智能体可以修改这些代码；批准只对现在的代码有效，代码改动后会再次请你批准。";
const refuseLine = "如果这不是你让智能体做的事，或你不清楚它会做什么，请拒绝。";

// What the card says in the open: each thing the command needs once (the
// description and the lines repeat one another), code the agent can write
// in plain words; and what only 详情 holds.
function cardWords(approval: CliApproval): { statement: string; detail: string[] } {
  const lines = approval.permissionSummary.length > 0
    ? approval.permissionSummary
    : (approval.description || approval.reason).split("；").filter((part) => part.trim() !== "");
  const plain = [...new Set(lines.filter((line) => !writableCode.test(line)))];
  const code = lines.some((line) => writableCode.test(line));
  const statement = [...plain, ...(code ? [codeStatement] : [])].join("；") || approval.description || approval.reason;
  // 详情: the runtime's own lines the statement says otherwise (its
  // description too, unless it is those lines joined).
  const detail = [...new Set([approval.description, ...lines])]
    .filter((line) => line !== "" && !plain.includes(line) && line !== lines.join("；"));
  return { statement, detail };
}

function ApprovalCard({ state, approval }: { state: CliState; approval: CliApproval }) {
  const [draft, setDraft] = useDraft({ scope: "once" as ApprovalScope, reason: "" }, [approval.escalationId]);
  const id = approval.escalationId;
  const busy = !!state.busy[`approve:${id}`] || !!state.busy[`deny:${id}`];
  const words = cardWords(approval);
  return (
    <div class="cli-approval" data-escalation={id}>
      <h4>{titleWords[approval.title] ?? (approval.title || "这条命令需要你的批准")}</h4>
      <pre class="cli-approval-command">{approval.commandPreview}</pre>
      <p class="cli-approval-description">{words.statement}</p>
      <p class="cli-approval-refuse muted">{refuseLine}</p>
      {words.detail.length > 0 && (
        <details class="cli-approval-detail">
          <summary>详情</summary>
          <ul class="cli-approval-permissions">{words.detail.map((p) => <li key={p}>{p}</li>)}</ul>
        </details>
      )}
      <div class="cli-approval-scopes" role="radiogroup" aria-label="授权范围">
        <span class="muted">授权范围：</span>
        {scopes.filter(([scope]) => approval.scopeOptions.includes(scope)).map(([scope, label]) => (
          <label key={scope}>
            <input type="radio" name={`scope-${id}`} checked={draft.scope === scope}
                   onChange={() => setDraft((d) => ({ ...d, scope }))} />
            {label}
          </label>
        ))}
      </div>
      <div class="cli-approval-actions">
        <Field label="拒绝理由（可不填）" wide>
          <input aria-label="拒绝理由" value={draft.reason}
                 onInput={(e) => setDraft((d) => ({ ...d, reason: e.currentTarget.value }))} />
        </Field>
        <button disabled={busy} onClick={() => void approve(id, draft.scope)}>批准</button>
        <button disabled={busy} onClick={() => void deny(id, draft.reason)}>拒绝</button>
      </div>
    </div>
  );
}

// Every pending approval, or only those of one chat session.
export function ApprovalCards({ sessionId }: { sessionId?: string }) {
  const state = useLiveStore(cliStore);
  const shown = state.approvals.filter((a) => sessionId === undefined || a.sessionId === sessionId);
  if (shown.length === 0) return null;
  return (
    <div class="cli-approvals">
      {shown.map((a) => <ApprovalCard key={a.escalationId} state={state} approval={a} />)}
      {state.notices.approvals?.error ? <p class="cli-notice error">{state.notices.approvals.text}</p> : null}
    </div>
  );
}
