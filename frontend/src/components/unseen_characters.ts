// A name of the workspace (a program, an argument, a folder) as a dialog
// shows it: where it holds a character the person cannot see as itself (a
// control other than a tab or a line break, a format or bidi character such
// as U+202E or U+200B, a line or paragraph separator, half a surrogate
// pair), in bash's $'…' form with each such character as its escape, as the
// back end writes a command's words on its card; any other name as it is.

const formatRanges: [number, number][] = [
  [0x00ad, 0x00ad], [0x0600, 0x0605], [0x061c, 0x061c], [0x06dd, 0x06dd], [0x070f, 0x070f],
  [0x0890, 0x0891], [0x08e2, 0x08e2], [0x180e, 0x180e], [0x200b, 0x200f], [0x2028, 0x202e],
  [0x2060, 0x2064], [0x2066, 0x206f], [0xfeff, 0xfeff], [0xfff9, 0xfffb], [0x110bd, 0x110bd],
  [0x110cd, 0x110cd], [0x13430, 0x1343f], [0x1bca0, 0x1bca3], [0x1d173, 0x1d17a], [0xe0001, 0xe0001],
  [0xe0020, 0xe007f],
];

function unseen(code: number): boolean {
  if (code < 0x20) return code !== 0x09 && code !== 0x0a;
  if (code >= 0x7f && code <= 0x9f) return true;
  if (code >= 0xd800 && code <= 0xdfff) return true;
  return formatRanges.some(([from, to]) => code >= from && code <= to);
}

const hex = (code: number, digits: number) => code.toString(16).padStart(digits, "0");
const controlEscapes: Record<number, string> = { 0x07: "\\a", 0x08: "\\b", 0x0b: "\\v", 0x0c: "\\f", 0x0d: "\\r", 0x1b: "\\e" };

export function holdsUnseenCharacter(text: string): boolean {
  for (const char of text) if (unseen(char.codePointAt(0) ?? 0)) return true;
  return false;
}

export function shownName(text: string): string {
  if (!holdsUnseenCharacter(text)) return text;
  let out = "$'";
  for (const char of text) {
    const code = char.codePointAt(0) ?? 0;
    if (char === "\\" || char === "'") out += `\\${char}`;
    else if (!unseen(code)) out += char;
    else if (code < 0x80) out += controlEscapes[code] ?? `\\x${hex(code, 2)}`;
    else if (code <= 0xffff) out += `\\u${hex(code, 4)}`;
    else out += `\\U${hex(code, 8)}`;
  }
  return `${out}'`;
}
