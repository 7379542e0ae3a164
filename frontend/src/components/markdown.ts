// The one way model text becomes markup: markdown-it with raw HTML off, its
// output cleaned by DOMPurify down to headings, paragraphs, lists, emphasis,
// code, quotes, tables and http(s) links, and placed as a fragment. Every
// code block gets a copy button; links open in the user's browser through
// "app:open-path", never inside the window.
import DOMPurify from "dompurify";
import MarkdownIt from "markdown-it";
import { invokeChannel } from "../bridge";
import "./markdown.css";

const parser = new MarkdownIt({ html: false, linkify: false, typographer: false });

const allowedTags = [
  "h1", "h2", "h3", "h4", "h5", "h6", "p", "br", "hr", "ul", "ol", "li", "em", "strong", "s", "del",
  "code", "pre", "blockquote", "table", "thead", "tbody", "tr", "th", "td", "a",
];

const purifier = DOMPurify(window);
// A link keeps its address only when it is http or https; any other (a
// script, data or file address) leaves the link's text alone.
purifier.addHook("afterSanitizeAttributes", (node) => {
  if (node.nodeName !== "A") return;
  const href = node.getAttribute("href") ?? "";
  let allowed = false;
  try {
    const protocol = new URL(href).protocol;
    allowed = protocol === "http:" || protocol === "https:";
  } catch {
    allowed = false;
  }
  if (!allowed) node.removeAttribute("href");
});

// Model text as a cleaned fragment, without the copy buttons.
export function markdownFragment(text: string): DocumentFragment {
  const fragment = purifier.sanitize(parser.render(text), {
    ALLOWED_TAGS: allowedTags,
    ALLOWED_ATTR: ["href"],
    ALLOW_DATA_ATTR: false,
    RETURN_DOM_FRAGMENT: true,
  });
  return fragment ?? document.createDocumentFragment();
}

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

// Shows `text` as Markdown in `target`, replacing what it held.
export function renderMarkdown(target: HTMLElement, text: string): void {
  const fragment = markdownFragment(text);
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
