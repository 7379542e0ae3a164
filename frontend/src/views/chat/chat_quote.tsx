// The quote of one knowledge anchor a reply cites, read as the knowledge
// view reads one ("knowledge:read" with the anchor and its source): the
// file, its lines and the quoted text, shown as text.
import { useEffect, useState } from "preact/hooks";
import { callChannel, errorText, members, textOf } from "../channel_call";
import { shownSourceName } from "../knowledge/source_names";
import { spacesStore } from "../spaces/space_store";
import { anchorLabel, type AnchorFacts } from "./tool_result";

interface Quote {
  label: string;
  text: string;
  facts: AnchorFacts;
}

function quoteOf(anchor: AnchorFacts, answer: Record<string, unknown>): Quote {
  const number = (value: unknown) => (typeof value === "number" ? value : null);
  const facts: AnchorFacts = {
    anchorId: anchor.anchorId,
    sourceId: anchor.sourceId,
    path: textOf(answer.path) || anchor.path,
    lineStart: number(answer.lineStart) ?? anchor.lineStart,
    lineEnd: number(answer.lineEnd) ?? anchor.lineEnd,
  };
  const source = shownSourceName(textOf(answer.sourceName), spacesStore.get());
  return { label: source ? `${source} · ${anchorLabel(facts)}` : anchorLabel(facts), text: textOf(answer.content), facts };
}

// `onRead` is told the anchor's file and lines as the read gave them.
export function AnchorQuote({ anchor, onRead }: { anchor: AnchorFacts; onRead?: (facts: AnchorFacts) => void }) {
  const [quote, setQuote] = useState<Quote | null>(null);
  const [failure, setFailure] = useState("");
  useEffect(() => {
    let current = true;
    const payload: Record<string, unknown> = { anchorId: anchor.anchorId };
    if (anchor.sourceId) payload.sourceId = anchor.sourceId;
    callChannel("knowledge:read", payload).then(
      (answer) => {
        if (!current) return;
        const read = quoteOf(anchor, members(answer));
        setQuote(read);
        onRead?.(read.facts);
      },
      (error) => { if (current) setFailure(errorText(error)); },
    );
    return () => { current = false; };
  }, [anchor.anchorId]);
  return (
    <div class="chat-quote" data-anchor-id={anchor.anchorId}>
      <div class="chat-quote-head muted">{quote ? quote.label : anchorLabel(anchor)}</div>
      {failure ? <div class="chat-quote-error error">{failure}</div>
        : quote ? <blockquote class="chat-quote-text">{quote.text}</blockquote>
          : <div class="chat-quote-loading muted">正在读取引用…</div>}
    </div>
  );
}
