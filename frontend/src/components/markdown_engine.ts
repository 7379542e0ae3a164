// Model text as markup: markdown-it with raw HTML off, its output cleaned by
// DOMPurify down to headings, paragraphs, lists, emphasis, code, quotes,
// tables and http(s) links. A script of its own (markdown.ts reads it as the
// page starts), so the page's first screen does not wait for it.
import DOMPurify from "dompurify";
import MarkdownIt from "markdown-it";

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

