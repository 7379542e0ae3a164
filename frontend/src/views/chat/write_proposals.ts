// The agent's pending write proposals, as the "manuscripts:write-proposal"
// events announce them (one per file; an event without a proposal ends the
// file's), and the line diff a proposal card shows.
import { listen } from "../../bridge";
import { members, textOf } from "../channel_call";
import { liveStore } from "../live_store";

export interface WriteProposal {
  id: string;
  filePath: string;
  sessionId: string;
  title: string;
  baseContent: string;
  proposedContent: string;
}

export const writeProposals = liveStore<ReadonlyMap<string, WriteProposal>>(new Map());

let listening = false;

export function startWriteProposalEvents(): void {
  if (listening) return;
  listening = true;
  listen("manuscripts:write-proposal", (value) => {
    const body = members(value);
    const filePath = textOf(body.filePath);
    if (filePath === "") return;
    const record = body.proposal === null || body.proposal === undefined ? null : members(body.proposal);
    writeProposals.update((proposals) => {
      const next = new Map(proposals);
      if (record === null) next.delete(filePath);
      else next.set(filePath, {
        id: textOf(record.id), filePath, sessionId: textOf(record.sessionId), title: textOf(record.title),
        baseContent: textOf(record.baseContent), proposedContent: textOf(record.proposedContent),
      });
      return next;
    });
  });
}

export interface DiffLine {
  op: " " | "-" | "+";
  text: string;
}

// Beyond this many line pairs the middle is shown as removed and added whole.
const diffCellLimit = 4_000_000;

// The lines of `before` and `after` as kept, removed and added: the common
// head and tail kept, the middle by longest common subsequence.
export function lineDiff(before: string, after: string): DiffLine[] {
  const a = before === "" ? [] : before.replace(/\r\n/g, "\n").split("\n");
  const b = after === "" ? [] : after.replace(/\r\n/g, "\n").split("\n");
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  const x = a.slice(head, a.length - tail);
  const y = b.slice(head, b.length - tail);
  const out: DiffLine[] = a.slice(0, head).map((text) => ({ op: " ", text }));
  if (x.length * y.length > diffCellLimit) {
    for (const text of x) out.push({ op: "-", text });
    for (const text of y) out.push({ op: "+", text });
  } else {
    // common[i][j]: the longest common subsequence of x[i..] and y[j..].
    const width = y.length + 1;
    const common = new Uint32Array((x.length + 1) * width);
    for (let i = x.length - 1; i >= 0; i--)
      for (let j = y.length - 1; j >= 0; j--)
        common[i * width + j] = x[i] === y[j]
          ? common[(i + 1) * width + j + 1] + 1
          : Math.max(common[(i + 1) * width + j], common[i * width + j + 1]);
    let i = 0;
    let j = 0;
    while (i < x.length || j < y.length) {
      if (i < x.length && j < y.length && x[i] === y[j]) {
        out.push({ op: " ", text: x[i] });
        i++;
        j++;
      } else if (j < y.length && (i === x.length || common[i * width + j + 1] >= common[(i + 1) * width + j])) {
        out.push({ op: "+", text: y[j++] });
      } else {
        out.push({ op: "-", text: x[i++] });
      }
    }
  }
  for (const text of a.slice(a.length - tail)) out.push({ op: " ", text });
  return out;
}
