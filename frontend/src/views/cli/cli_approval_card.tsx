// The card of a command waiting for the user's approval: what will run, why
// it needs more than the sandbox gives, when to refuse, and the scope of the
// grant; the notes on the code it runs (paths, digests) behind 详情. Shown in
// the 命令行 view and in the chat of the command's session.
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import { Field } from "../../components/field";
import { approve, cliStore, deny, isWaitingInstall, type ApprovalScope, type CliApproval, type CliState } from "./cli_store";
import {
  approvalLines, commandApprovalTitle, commandCodeStatement, commandRefuseHint, installApprovalHint,
} from "./approval_words";

// The runtime's title of a command's request, in the person's words.
const titleWords: Record<string, string> = { "CLI 需要额外权限": commandApprovalTitle };

// The runtime's line for the folder a command runs in.
const folderLine = "工作目录：";

const scopes: [ApprovalScope, string][] = [["once", "仅这一次"], ["session", "当前会话"], ["always", "始终允许"]];

function ApprovalCard({ state, approval }: { state: CliState; approval: CliApproval }) {
  const [draft, setDraft] = useDraft({ scope: "once" as ApprovalScope, reason: "" }, [approval.escalationId]);
  const id = approval.escalationId;
  const busy = !!state.busy[`approve:${id}`] || !!state.busy[`deny:${id}`];
  const { needs, warnings, notes } = approvalLines(approval.permissionSummary);
  const onceOnly = approval.scopeOptions.length === 1 && approval.scopeOptions[0] === "once";
  const statement = commandCodeStatement(notes, onceOnly);
  // The request's other fields: what else it runs and sets in the open, its
  // folder (a path of the app's own, as a rule) behind 详情.
  const folders = approval.requestDetails.filter((d) => d.startsWith(folderLine));
  const fields = approval.requestDetails.filter((d) => !d.startsWith(folderLine));
  const hidden = [...folders, ...notes];
  return (
    <div class="cli-approval" data-escalation={id}>
      <h4>{titleWords[approval.title] ?? (approval.title || "这条命令需要你的批准")}</h4>
      <pre class="cli-approval-command">{approval.commandPreview}</pre>
      {fields.length > 0 ? <ul class="cli-approval-fields">{fields.map((d) => <li key={d}>{d}</li>)}</ul> : null}
      {statement ? <p class="cli-approval-statement">{statement}</p> : null}
      {warnings.map((w) => <p key={w} class="cli-approval-warning">{w}</p>)}
      {needs.length > 0 ? <ul class="cli-approval-permissions">{needs.map((p) => <li key={p}>{p}</li>)}</ul>
        : !statement ? <p class="cli-approval-description">{approval.description || approval.reason}</p> : null}
      <p class="cli-approval-refuse muted">{isWaitingInstall(approval.executionId) ? installApprovalHint : commandRefuseHint}</p>
      {hidden.length > 0 ? (
        <details class="cli-approval-details">
          <summary>详情</summary>
          <ul class="cli-approval-permissions cli-approval-notes">{hidden.map((p) => <li key={p}>{p}</li>)}</ul>
        </details>
      ) : null}
      <div class="cli-approval-scopes" role="radiogroup" aria-label="授权范围">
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
