// The card of a command waiting for the user's approval: what will run, why
// it needs more than the sandbox gives, when to refuse, and the scope of the
// grant; the notes on the code it runs (paths, digests) behind 详情. Shown in
// the 命令行 view and in the chat of the command's session.
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import { Field } from "../../components/field";
import { approve, cliStore, deny, type ApprovalScope, type CliApproval, type CliState } from "./cli_store";
import {
  approvalLines, commandApprovalTitle, commandCodeStatement, commandRefuseHint, installApprovalHint,
  installCodeStatement,
} from "./approval_words";

// The runtime's title of a command's request, in the person's words.
const titleWords: Record<string, string> = { "CLI 需要额外权限": commandApprovalTitle };

// The runtime's line for the folder a command runs in.
const folderLine = "工作目录：";

const scopes: [ApprovalScope, string][] = [["once", "仅这一次"], ["session", "当前会话"], ["always", "始终允许"]];

// Whether the command's box shows it whole, and whether the person has read
// it to its end (scrolled there or opened it whole): a grant wider than
// once waits for that.
function useWholeCommand(preview: string) {
  const box = useRef<HTMLPreElement>(null);
  const [longer, setLonger] = useState(false);
  const [read, setRead] = useState(false);
  const [open, setOpen] = useState(false);
  const atEnd = (pre: HTMLPreElement) => pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 2;
  useLayoutEffect(() => {
    const pre = box.current;
    if (!pre || open) return;
    const over = pre.scrollHeight > pre.clientHeight + 2;
    setLonger(over);
    if (!over) setRead(true);
  }, [preview, open]);
  const onScroll = () => { if (box.current && atEnd(box.current)) setRead(true); };
  const openWhole = () => { setOpen(true); setRead(true); };
  return { box, longer, read, open, onScroll, openWhole };
}

function ApprovalCard({ state, approval }: { state: CliState; approval: CliApproval }) {
  const [draft, setDraft] = useDraft({ scope: "once" as ApprovalScope, reason: "" }, [approval.escalationId]);
  const id = approval.escalationId;
  const busy = !!state.busy[`approve:${id}`] || !!state.busy[`deny:${id}`];
  const { needs, warnings, notes } = approvalLines(approval.permissionSummary);
  const onceOnly = approval.scopeOptions.length === 1 && approval.scopeOptions[0] === "once";
  // The person's own install is said as theirs, from the request itself.
  const statement = approval.personsInstall ? (notes.length > 0 ? installCodeStatement(onceOnly) : null)
    : commandCodeStatement(notes, onceOnly);
  // The request's other fields: what else it runs and sets in the open, its
  // folder (a path of the app's own, as a rule) behind 详情.
  const folders = approval.requestDetails.filter((d) => d.startsWith(folderLine));
  const fields = approval.requestDetails.filter((d) => !d.startsWith(folderLine));
  const hidden = [...folders, ...notes];
  const whole = useWholeCommand(approval.commandPreview);
  const lineCount = approval.commandPreview.split("\n").length;
  // A grant beyond once covers what the box hides too: it waits until the
  // person has read the whole.
  const waitsForReading = whole.longer && !whole.read;
  return (
    <div class="cli-approval" data-escalation={id}>
      <h4>{titleWords[approval.title] ?? (approval.title || "这条命令需要你的批准")}</h4>
      <pre ref={whole.box} class={whole.open ? "cli-approval-command cli-approval-command-whole" : "cli-approval-command"}
           onScroll={whole.onScroll}>{approval.commandPreview}</pre>
      {whole.longer && !whole.open ? (
        <p class="cli-approval-long">
          {lineCount > 1 ? `这条命令共 ${lineCount} 行，框里放不下全部内容。` : "这条命令很长，框里放不下全部内容。"}
          {onceOnly ? "批准前请展开或滚动读完。"
            : waitsForReading ? "展开或滚动读完之后，才能为当前会话或始终批准。" : "你已读到结尾。"}
          <button type="button" onClick={whole.openWhole}>展开全文</button>
        </p>
      ) : null}
      {fields.length > 0 ? <ul class="cli-approval-fields">{fields.map((d) => <li key={d}>{d}</li>)}</ul> : null}
      {statement ? <p class="cli-approval-statement">{statement}</p> : null}
      {warnings.map((w) => <p key={w} class="cli-approval-warning">{w}</p>)}
      {needs.length > 0 ? <ul class="cli-approval-permissions">{needs.map((p) => <li key={p}>{p}</li>)}</ul>
        : !statement ? <p class="cli-approval-description">{approval.description || approval.reason}</p> : null}
      <p class="cli-approval-refuse muted">{approval.personsInstall ? installApprovalHint : commandRefuseHint}</p>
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
                   disabled={scope !== "once" && waitsForReading}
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
        <button disabled={busy} onClick={() => void approve(id, waitsForReading ? "once" : draft.scope)}>批准</button>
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
