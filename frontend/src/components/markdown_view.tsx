// Markdown shown in a view: the one renderer over a box, and a stored
// document as a person reads it (see `documentText`).
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { callChannel, errorText, members } from "../views/channel_call";
import { documentText } from "./document_text";
import { renderMarkdown } from "./markdown";

export function Markdown({ text, className }: { text: string; className?: string }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => { if (box.current) renderMarkdown(box.current, text); }, [text]);
  return <div class={className ? `markdown ${className}` : "markdown"} ref={box} />;
}

export function DocumentMarkdown({ text, className }: { text: string; className?: string }) {
  return <Markdown text={documentText(text)} className={className} />;
}

type Read = { state: "loading" } | { state: "failed"; error: string } | { state: "ready"; text: string };

// A stored Markdown file (a path or a workspace reference), read once and
// shown rendered.
// `shown`, if given, turns the file's text into what the view draws.
export function StoredDocument({ reference, className, shown }: {
  reference: string; className?: string; shown?: (text: string) => string;
}) {
  const [read, setRead] = useState<Read>({ state: "loading" });
  useEffect(() => {
    let current = true;
    setRead({ state: "loading" });
    callChannel("file:preview-resolve", { source: reference }).then(
      (answer) => {
        const text = members(answer).previewText;
        if (current) setRead(typeof text === "string" ? { state: "ready", text } : { state: "failed", error: "文件无法读取" });
      },
      (error) => { if (current) setRead({ state: "failed", error: errorText(error) }); },
    );
    return () => { current = false; };
  }, [reference]);
  if (read.state === "loading") return <p class="muted">正在读取…</p>;
  if (read.state === "failed") return <p class="error">{read.error}</p>;
  return <DocumentMarkdown text={shown ? shown(read.text) : read.text} className={className} />;
}
