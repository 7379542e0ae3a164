// A generated document as the window shows it: the markers the program
// leaves for itself (HTML comments such as "<!-- generated: true; … -->")
// are left out, and a millisecond time after "时间：" reads as local time.
import { localDateTime } from "../views/time_text";

export function documentText(text: string): string {
  return text
    .replace(/<!--[\s\S]*?-->\n?/g, "")
    .replace(/(时间[：:]\s*)(\d{12,14})(?!\d)/g, (_all, label: string, millis: string) => `${label}${localDateTime(Number(millis))}`)
    .replace(/\n{3,}/g, "\n\n");
}

// A skill file's body as a person reads it: the leading front matter block
// ("---" … "---", the fields the program reads) left out.
export function withoutFrontMatter(text: string): string {
  return text.replace(/^\uFEFF?---[ \t]*\r?\n[\s\S]*?\r?\n---[ \t]*(?:\r?\n|$)/, "").replace(/^\s*\n/, "");
}
