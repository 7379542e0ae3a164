// The back end's texts that the chat view words for the person: a failed
// turn's classified message, its detail once (a fallback request that failed
// the same way is not shown again) and whether signing in again is the way
// out; a tool call's description. The texts the back end stores and answers
// stay as they are; only what the view shows is worded here.

import { toolNameWord, transportFailureWord } from "../words";

const fallbackMark = "; provider fallback failed: ";

// The classified messages whose stored wording the view writes otherwise.
const messageWords: Record<string, string> = {
  "登陆失效，请重新登陆": "登录失效，请重新登录",
};

// The view's wording of a classified message, if it has one (own keys only).
const messageWord = (message: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(messageWords, message) ? messageWords[message] : undefined;

// The back end's word for a failure it could not place.
const unplaced = "执行异常";

// What the raw text of a failure says, in the person's words, for a failure
// whose message the back end did not classify (a transport's or a refusal's
// English text): a model service's own refusals here, a transport's failure
// in the words every view uses for a service (words.ts).
const failureWords: [RegExp, string][] = [
  [/余额不足|额度不足|insufficient[_ ](quota|balance)/i, "余额不足，请及时充值"],
  [/HTTP 401\b|invalid[_ ]api[_ ]key|unauthorized|登[录陆]失效/i, "登录失效或密钥无效，请重新登录或检查 API 密钥"],
  [/HTTP 403\b|forbidden/i, "API 权限受限，请检查密钥、额度或模型权限"],
  [/HTTP 429\b|rate limit|too many requests/i, "请求频率受限，请稍后重试"],
  [/HTTP 404\b/i, "模型服务地址或模型不存在，请检查设置"],
  [/broken pipe|partial file|http2 framing/i, "网络传输中断，请重试"],
];

const hasChinese = (text: string) => /[\u4e00-\u9fff]/.test(text);

// The message a failed turn shows once: the back end's classified words,
// or, where it gave none the person can read, the view's reading of the
// raw text (the message itself or its detail).
export function shownErrorMessage(message: string, detail = ""): string {
  const trimmed = message.trim();
  const worded = messageWord(trimmed);
  if (worded) return worded;
  // A classified description (the back end's Chinese words) is shown as it
  // came; its word for a failure it could not place is read again here.
  if (trimmed !== "" && trimmed !== unplaced && hasChinese(trimmed)) return message;
  const raw = `${trimmed}\n${detail}`;
  for (const [pattern, words] of failureWords) if (pattern.test(raw)) return words;
  return transportFailureWord(raw) ?? unplaced;
}

// Whether the detail keeps the message the view replaced: not when the view
// only wrote the back end's own description otherwise, nor for the back
// end's word for a failure it could not place.
export function messageKeptInDetail(message: string, shown: string): boolean {
  const trimmed = message.trim();
  return shown !== message && trimmed !== unplaced && messageWord(trimmed) === undefined;
}

// The message a service's JSON body says ("error": {"message"}, "error" or
// "message"); empty for any other body.
function bodyMessage(body: string): string {
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch {
    return "";
  }
  const top = value !== null && typeof value === "object" ? (value as Record<string, unknown>) : {};
  const error = top.error;
  const said = error !== null && typeof error === "object" ? (error as Record<string, unknown>).message
    : error ?? top.message;
  return typeof said === "string" ? said.trim() : "";
}

// A JSON text with its objects' members in one order, to tell two copies of
// a body apart from two bodies; null for any other text.
function canonicalJson(text: string): string | null {
  const sorted = (value: unknown): unknown => {
    if (Array.isArray(value)) return value.map(sorted);
    if (value === null || typeof value !== "object") return value;
    const entries = Object.entries(value as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return Object.fromEntries(entries.map(([key, member]) => [key, sorted(member)]));
  };
  try {
    return JSON.stringify(sorted(JSON.parse(text)));
  } catch {
    return null;
  }
}

const rawLead = "服务返回：";

// Each line once: a line already said by an earlier one (the raw response
// a failure's first line already quotes, say) is left out, and a raw body
// is shown once, as the service sent it (a copy of it the back end wrote
// again gives way to it) while a plain line that quoted its message keeps
// only its own words.
function plainDetail(text: string): string {
  const lines: string[] = [];
  for (const line of text.split("\n")) {
    const body = line.replace(/^\s*Raw response:\s*/, "").trim();
    if (body === "" || lines.some((before) => before.includes(body))) continue;
    const raw = body !== line.trim();
    const said = raw ? bodyMessage(body) : "";
    if (said !== "") {
      for (let i = 0; i < lines.length; ++i)
        if (!lines[i].startsWith(rawLead) && lines[i].includes(said))
          lines[i] = lines[i].replace(said, "").replace(/[\s:：,，-]+$/, "");
    }
    if (raw) {
      const same = canonicalJson(body);
      const copy = same === null ? -1
        : lines.findIndex((before) => before.startsWith(rawLead) && canonicalJson(before.slice(rawLead.length)) === same);
      if (copy >= 0) {
        lines[copy] = rawLead + body;
        continue;
      }
    }
    lines.push(raw ? rawLead + body : line.trimEnd());
  }
  return lines.filter((line) => line.trim() !== "").join("\n");
}

// The detail of a failure: the request's own error, and the fallback
// request's only when it says something else.
export function shownErrorDetail(detail: string): string {
  const at = detail.indexOf(fallbackMark);
  if (at < 0) return plainDetail(detail.trim());
  const first = plainDetail(detail.slice(0, at).trim());
  const fallback = plainDetail(detail.slice(at + fallbackMark.length).trim());
  if (fallback === "" || first.includes(fallback)) return first;
  if (first === "" || fallback.includes(first)) return fallback;
  return `${first}\n备用请求也失败：${fallback}`;
}

// A login that is no longer valid: signing in again is what helps.
export function errorAsksToSignInAgain(message: string, details: Record<string, unknown>): boolean {
  return details.category === "auth" && /登[录陆]失效/.test(message);
}

// The actions of the app's tools by what they do.
const actionWords: Record<string, string> = {
  list: "列出", read: "读取", search: "搜索", "knowledge.list": "列出知识库", "knowledge.read": "读取知识库",
  "knowledge.search": "搜索知识库", "knowledge.attach": "引用知识库", "workspace.list": "列出工作区文件",
  "workspace.read": "读取工作区文件", "workspace.write": "写入工作区文件", "workspace.createDirectory": "新建工作区文件夹",
  "workspace.search": "搜索工作区",
};

// "Interactive tool call: <tool>[ · <action>]", the runtime's label of a
// tool's start, with the tool and its action by what they do.
export function shownToolDescription(description: string): string {
  const label = "Interactive tool call: ";
  if (!description.startsWith(label)) return description;
  const [tool, ...action] = description.slice(label.length).split(" · ");
  const actionText = action.join(" · ");
  const words = [toolNameWord(tool.trim()), actionText ? actionWords[actionText.trim()] ?? actionText : ""];
  return `调用工具 ${words.filter((word) => word !== "").join(" · ")}`;
}

// Words a shell runs itself, which no program answers to: run as a
// program, nothing runs at all.
const shellBuiltins = new Set(["cd", "pushd", "popd", "source", ".", "export", "alias", "unset", "set", "eval", "exec"]);

// The shell tool runs a command as one program with its arguments, not
// through a shell: a ";", "&&", "|" or redirection in it separates nothing.
// For such a command, what ran: the program and that the rest became its
// arguments, or that nothing ran where its first word is the shell's own;
// null for a plain command.
export function shellCommandRan(command: string): string | null {
  let quote = "";
  let word = "";
  let program = "";
  let operator = "";
  for (let i = 0; i < command.length; ++i) {
    const c = command[i];
    if (quote) {
      if (c === quote) quote = "";
      else if (c === "\\" && quote === '"' && i + 1 < command.length) word += command[++i];
      else word += c;
      continue;
    }
    if (c === "'" || c === '"') { quote = c; continue; }
    if (c === "\\" && i + 1 < command.length) { word += command[++i]; continue; }
    if (/\s/.test(c)) {
      if (!program && word) program = word;
      word = "";
      continue;
    }
    if (!operator && /[;&|<>]/.test(c)) {
      operator = c;
      if ((c === "&" || c === "|" || c === ">" || c === "<") && command[i + 1] === c) operator += c;
    }
    word += c;
  }
  if (!program) program = word;
  if (program && shellBuiltins.has(program)) {
    const inShell = command.replace(/[\\"$`]/g, (c) => `\\${c}`);
    return `没有运行任何程序：${program} 是 shell 的内建命令，不是程序${operator ? `，命令里的“${operator}”也不会分隔命令` : ""}。要由 shell 运行这段命令，请写成 sh -c "${inShell}"`;
  }
  if (!operator || !program) return null;
  return `只运行了 ${program}：命令里的“${operator}”不会分隔命令，后面的内容都作为参数交给了 ${program}`;
}

// A shell call's output as its card shows it: where its first word is the
// shell's own (the sentence above says nothing ran), the sandbox's line
// that it found no such program goes, which says the same in its own words.
export function shownShellOutput(command: string, output: string): string {
  const first = command.trim().split(/\s+/)[0] ?? "";
  if (!shellBuiltins.has(first)) return output;
  const lines = output.split("\n");
  const kept = lines.filter((line) => line.trim() !== `bwrap: execvp ${first}: No such file or directory`);
  return kept.length === lines.length ? output : kept.join("\n").trim();
}

// What an MCP tool answered, in short: the text parts of its result (the
// first ones, cut to a line's length), or null when it answered no text.
export function mcpResultSummary(content: string): string | null {
  let value: unknown;
  try {
    value = JSON.parse(content);
  } catch {
    return null;
  }
  const texts: string[] = [];
  const walk = (node: unknown, depth: number) => {
    if (depth > 8 || texts.length >= 3 || node === null || typeof node !== "object") return;
    if (Array.isArray(node)) { for (const part of node) walk(part, depth + 1); return; }
    const item = node as Record<string, unknown>;
    if (item.type === "text" && typeof item.text === "string" && item.text.trim() !== "") { texts.push(item.text.trim()); return; }
    // The tool's answer as the call envelope carries it: data › response › result › content.
    for (const key of ["data", "response", "result", "content", "structuredContent"]) if (key in item) walk(item[key], depth + 1);
  };
  walk(value, 0);
  if (texts.length === 0) return null;
  const joined = texts.join(" · ").replace(/\s+/g, " ");
  return joined.length > 160 ? `${joined.slice(0, 160)}…` : joined;
}

// A tool call's failure as its card says it: the tool's own Chinese message
// as it came, any other answer (an error envelope, an English text) as a
// failed call in the person's words, its raw text kept for 详情 (null when
// the words are the text itself).
// The refusals of a path outside the workspace (or reached through a link
// that leads out of it), as a tool's card says them; a shell call's names its
// working folder.
const outsideRefusal = /^path is outside currentSpaceRoot/;
const outsideWords = "这个路径在工作区之外，或经过了通向工作区之外的链接，应用不会读写那里。";
const outsideFolderWords = "命令的工作目录在工作区之外，或是一个通向工作区之外的链接，所以没有运行。请使用工作区里真实的文件夹作为工作目录。";

export function toolFailureWords(content: string, shell = false): { words: string; raw: string | null } {
  const trimmed = content.trim();
  let message = trimmed;
  try {
    const value = JSON.parse(trimmed) as unknown;
    const body = value !== null && typeof value === "object" ? (value as Record<string, unknown>) : {};
    const error = body.error;
    const said = error !== null && typeof error === "object" ? (error as Record<string, unknown>).message : error ?? body.message;
    if (typeof said === "string") message = said.trim();
  } catch {
    // A plain text is its own message.
  }
  if (message !== "" && hasChinese(message)) return { words: message, raw: message === trimmed ? null : trimmed };
  if (outsideRefusal.test(message)) return { words: shell ? outsideFolderWords : outsideWords, raw: trimmed };
  const transport = transportFailureWord(message);
  return { words: transport ? `调用没有完成：${transport}` : "调用没有完成", raw: trimmed === "" ? null : trimmed };
}
