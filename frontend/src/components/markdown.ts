// The one way model text becomes markup: markdown-it with raw HTML off, its
// output cleaned by DOMPurify down to headings, paragraphs, lists, emphasis,
// code, quotes, tables and http(s) links, and placed as a fragment. Every
// code block gets a copy button; links open in the user's browser through
// "app:open-path", never inside the window.
import { invokeChannel } from "../bridge";
import "./markdown.css";

type Engine = typeof import("./markdown_engine");

// The parser and the cleaner are a script of their own, read as the page
// starts; text given to a box before it arrived is drawn once it has. Should
// the script not be read, boxes show their text as it is.
let engine: Engine | null = null;
let unreadable = false;
const waiting = new Map<HTMLElement, string>();
import("./markdown_engine").then(
  (read) => { engine = read; },
  () => { unreadable = true; },
).then(() => {
  const boxes = Array.from(waiting);
  waiting.clear();
  for (const [target, text] of boxes) renderMarkdown(target, text);
});

function copyButton(block: HTMLPreElement): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "markdown-copy";
  button.textContent = "复制";
  button.addEventListener("click", () => {
    // The code as written inside the fence, without the line break that ends every block.
    const code = (block.querySelector("code") ?? block).textContent ?? "";
    invokeChannel("clipboard:write-html", { text: code.replace(/\n$/, "") }).then(
      () => { button.textContent = "已复制"; },
      () => { button.textContent = "复制失败"; },
    );
  });
  return button;
}

function openLink(event: MouseEvent): void {
  const target = event.target instanceof Element ? event.target.closest("a") : null;
  if (!target) return;
  event.preventDefault();
  const href = target.getAttribute("href");
  if (href) invokeChannel("app:open-path", { path: href }).catch(() => {});
}

// Shows `text` as Markdown in `target`, replacing what it held (at once, or
// as soon as the parser has been read; the latest text given to a box wins).
export function renderMarkdown(target: HTMLElement, text: string): void {
  waiting.delete(target);
  if (!engine) {
    if (unreadable) target.textContent = text;
    else waiting.set(target, text);
    return;
  }
  const fragment = engine.markdownFragment(text);
  for (const block of Array.from(fragment.querySelectorAll("pre"))) {
    const frame = document.createElement("div");
    frame.className = "markdown-code";
    block.replaceWith(frame);
    frame.append(copyButton(block), block);
  }
  target.replaceChildren(fragment);
  if (!target.dataset.links) {
    target.dataset.links = "browser";
    target.addEventListener("click", openLink);
  }
}
