// The open session's pending write proposals, each a card with what the
// proposal says and the lines it changes; the user decides on it in the
// manuscript editor.
import "./chat_authoring.css";
import { useMemo } from "preact/hooks";
import { useLiveStore } from "../live_store";
import { lineDiff, writeProposals, type WriteProposal } from "./write_proposals";

const proposalMessage = "已生成待审改稿提案。请在稿件编辑器里查看 diff，并手动接受或拒绝。";

function ProposalCard({ proposal }: { proposal: WriteProposal }) {
  const lines = useMemo(() => lineDiff(proposal.baseContent, proposal.proposedContent),
    [proposal.baseContent, proposal.proposedContent]);
  const added = lines.filter((line) => line.op === "+").length;
  const removed = lines.filter((line) => line.op === "-").length;
  return (
    <div class="chat-tool chat-write-proposal">
      <div class="chat-tool-head">改稿提案 · {proposal.title || proposal.filePath}</div>
      <div class="chat-write-proposal-message">{proposalMessage}</div>
      <div class="chat-write-proposal-count muted">{proposal.filePath} · +{added} −{removed}</div>
      <pre class="chat-write-proposal-diff">
        {lines.map((line, index) => (
          <div key={index} class={`diff-line${line.op === "+" ? " added" : line.op === "-" ? " removed" : ""}`}>
            {line.op} {line.text}
          </div>
        ))}
      </pre>
    </div>
  );
}

export function WriteProposalCards({ sessionId }: { sessionId: string }) {
  const proposals = useLiveStore(writeProposals);
  const mine = Array.from(proposals.values()).filter((proposal) => proposal.sessionId === sessionId);
  return <>{mine.map((proposal) => <ProposalCard key={proposal.filePath} proposal={proposal} />)}</>;
}
