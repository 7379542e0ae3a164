// What a tool card says about its call without showing the raw result: the
// query or path it was given, how many hits it answered, and the knowledge
// anchors its result names (for the citations of the reply that follows).
// The result is the tool's JSON text, possibly cut short; one that does not
// read as JSON only has no count and no anchors.

type Members = Record<string, unknown>;

function members(value: unknown): Members {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Members) : {};
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// The input members that say what a call looked for or at, in this order.
const targetKeys = ["query", "pattern", "path", "url", "command", "anchorId", "sourceId", "filePath", "file", "name"];

// The app's virtual roots by their names.
const rootWords: Record<string, string> = {
  workspace: "工作区", knowledge: "知识库", manuscripts: "稿件", assets: "素材", media: "媒体库",
  profiles: "档案", skills: "技能",
};

// A path as the card shows it: a model's stray quotes and backslashes around
// it left out, an app root alone ("knowledge://") by its name.
function shownTarget(value: string): string {
  const bare = value.replace(/^["'\\\s]+|["'\\\s]+$/g, "");
  const root = /^([a-z]+):\/\/$/.exec(bare);
  if (root && rootWords[root[1]]) return rootWords[root[1]];
  return bare;
}

// The query or path of a call's input; empty when it names none.
export function toolTarget(input: unknown): string {
  const body = members(input);
  for (const key of targetKeys) {
    const value = shownTarget(text(body[key]));
    if (value !== "") return value;
  }
  return "";
}

export function parseToolResult(content: string): unknown {
  try {
    return JSON.parse(content);
  } catch {
    return null;
  }
}

const countKeys = ["totalMatches", "total", "count"];
const listKeys = ["hits", "files", "entries", "matches", "results", "items", "memories", "anchors", "tools"];

function countIn(body: Members): number | null {
  for (const key of countKeys) if (typeof body[key] === "number") return body[key] as number;
  for (const key of listKeys) if (Array.isArray(body[key])) return (body[key] as unknown[]).length;
  return null;
}

// How many hits a result holds: its own count or list, or that of the object
// it wraps ("data", "result"); null when it says nothing of one.
export function resultCount(result: unknown): number | null {
  if (Array.isArray(result)) return result.length;
  const body = members(result);
  const own = countIn(body);
  if (own !== null) return own;
  for (const key of ["data", "result", "value"]) {
    const inner = countIn(members(body[key]));
    if (inner !== null) return inner;
  }
  return null;
}

// A knowledge anchor as a result names it; `path` and the lines are empty
// or null where the result does not give them.
export interface AnchorFacts {
  anchorId: string;
  sourceId: string;
  path: string;
  lineStart: number | null;
  lineEnd: number | null;
}

function numberOf(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

// An anchor id is "<source>:<path>#<block>@<start>-<end>-<n>"; an id of
// another form gives only itself.
export function anchorFromId(anchorId: string): AnchorFacts {
  const found = /^([^:]+):(.+)#\d+@\d+-\d+-\d+$/.exec(anchorId);
  return { anchorId, sourceId: found ? found[1] : "", path: found ? found[2] : "", lineStart: null, lineEnd: null };
}

const walkLimit = 5000;

// Every anchor a result names, with what the result tells of it: the anchor
// objects of an evidence pack or a read, and the anchor ids of search hits
// with the hit's path and lines. Walked with a list of open values, so a
// deep result cannot exhaust the stack; at most `walkLimit` values.
export function anchorsInResult(result: unknown): AnchorFacts[] {
  const found = new Map<string, AnchorFacts>();
  const keep = (facts: AnchorFacts) => {
    const before = found.get(facts.anchorId);
    if (!before || (!before.path && facts.path) || (before.lineStart === null && facts.lineStart !== null))
      found.set(facts.anchorId, { ...anchorFromId(facts.anchorId), ...dropEmpty(facts) });
  };
  const open: unknown[] = [result];
  for (let seen = 0; open.length > 0 && seen < walkLimit; ++seen) {
    const value = open.pop();
    if (Array.isArray(value)) {
      for (const element of value) open.push(element);
      continue;
    }
    if (value === null || typeof value !== "object") continue;
    const body = value as Members;
    const path = text(body.path);
    const sourceId = text(body.sourceId);
    const lineStart = numberOf(body.lineStart) ?? numberOf(body.lineNumber);
    const lineEnd = numberOf(body.lineEnd) ?? lineStart;
    if (text(body.anchorId) !== "") keep({ anchorId: text(body.anchorId), sourceId, path, lineStart, lineEnd });
    // A hit's lines are its block's: they are an anchor's own only when the
    // block is one line, otherwise the anchor's lines come with its quote.
    const oneLine = lineStart !== null && lineEnd === lineStart;
    if (Array.isArray(body.anchorIds))
      for (const id of body.anchorIds)
        if (typeof id === "string" && id !== "")
          keep({ anchorId: id, sourceId, path, lineStart: oneLine ? lineStart : null, lineEnd: oneLine ? lineEnd : null });
    for (const member of Object.values(body)) if (member !== null && typeof member === "object") open.push(member);
  }
  return [...found.values()];
}

function dropEmpty(facts: AnchorFacts): Partial<AnchorFacts> {
  const out: Partial<AnchorFacts> = { anchorId: facts.anchorId };
  if (facts.sourceId) out.sourceId = facts.sourceId;
  if (facts.path) out.path = facts.path;
  if (facts.lineStart !== null) out.lineStart = facts.lineStart;
  if (facts.lineEnd !== null) out.lineEnd = facts.lineEnd;
  return out;
}

// The anchors a reply cites, in the order it first names them: the ids of
// its "supportingAnchorIds" lists (the grounding contract's field), and any
// anchor known from the turn's results that it names verbatim.
export function citedAnchorIds(reply: string, known: Iterable<string>): string[] {
  const cited: { id: string; at: number }[] = [];
  const add = (id: string, at: number) => {
    const trimmed = id.trim();
    if (trimmed === "") return;
    const before = cited.find((entry) => entry.id === trimmed);
    if (!before) cited.push({ id: trimmed, at });
    else before.at = Math.min(before.at, at);
  };
  const lists = /supportingAnchorIds["']?\s*[:=]\s*\[([^\]]*)\]/g;
  for (let list = lists.exec(reply); list !== null; list = lists.exec(reply)) {
    const ids = /"([^"\n]+)"|'([^'\n]+)'/g;
    for (let id = ids.exec(list[1]); id !== null; id = ids.exec(list[1])) add(id[1] ?? id[2], list.index + id.index);
  }
  for (const id of known) {
    const at = id === "" ? -1 : reply.indexOf(id);
    if (at >= 0) add(id, at);
  }
  return cited.sort((a, b) => a.at - b.at).map((entry) => entry.id);
}

// A line that is only a grounding claim ({"claim": …, "supportingAnchorIds":
// […]}) shows as its claim, or not at all when the reply already says it.
function claimLine(line: string, reply: string): string | null {
  const trimmed = line.trim();
  if (!trimmed.startsWith("{") || !trimmed.includes("supportingAnchorIds")) return line;
  let parsed: unknown;
  try {
    parsed = JSON.parse(trimmed);
  } catch {
    return line;
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return line;
  const claim = text((parsed as Members).claim);
  if (claim === "") return null;
  return reply.split(claim).length > 2 ? null : claim;
}

// The reply as it is shown: the anchor ids it cites are left out (the chips
// under it name them), with the brackets that only held them.
export function withoutAnchorIds(reply: string, cited: string[]): string {
  if (cited.length === 0) return reply;
  let shown = reply.split("\n").map((line) => claimLine(line, reply)).filter((line) => line !== null).join("\n");
  for (const id of cited) if (id !== "") shown = shown.split(id).join("");
  if (shown === reply) return reply;
  return shown.replace(/[\[(（【]\s*(?:["'`]\s*["'`]\s*[,，、]?\s*)*[\])）】]/g, "").replace(/[ \t]+([，。；、,.;])/g, "$1");
}

// "terms.md · 第 3–5 行": the file's name and lines, or the id itself when
// neither is known.
export function anchorLabel(facts: AnchorFacts): string {
  const name = facts.path ? facts.path.split("/").pop() || facts.path : "";
  const lines = facts.lineStart === null ? ""
    : facts.lineEnd !== null && facts.lineEnd !== facts.lineStart ? `第 ${facts.lineStart}–${facts.lineEnd} 行`
      : `第 ${facts.lineStart} 行`;
  if (!name) return lines ? `${facts.anchorId} · ${lines}` : facts.anchorId;
  return lines ? `${name} · ${lines}` : name;
}
