// The review dockets that wait for the person's decision, whichever view is
// open: their count stands on 团队 in the sidebar, and the chat names the ones
// a session's work raised (its own, or its subagents' completion claims).
// Re-read on "runtime:review-docket-changed" and on
// "runtime:cli-escalation-resolved" (a command approved or denied where it
// was asked, in the chat or 命令行, closes its docket with it), once per
// 250 ms at most.
import { listen } from "../../bridge";
import { callChannel, listOf, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";

export interface PendingDocket {
  id: string;
  title: string;
  sessionId: string;
  // The subagent sessions the docket's evidence names.
  childSessionIds: string[];
}

export const pendingDocketStore = liveStore<PendingDocket[]>([]);

export function readPendingDocket(value: unknown): PendingDocket {
  const d = members(value);
  const childSessionIds = listOf(d.evidenceRefs, (ref) => textOf(members(ref).childSessionId)).filter((id) => id !== "");
  return { id: textOf(d.id), title: textOf(d.title), sessionId: textOf(d.sessionId), childSessionIds };
}

// Reads the pending dockets again; an answer overtaken by a newer ask is dropped.
let lastAsk = 0;
export function refreshPendingDockets(): Promise<void> {
  const ask = ++lastAsk;
  return callChannel("review:dockets:list", { status: "pending" }).then(
    (value) => {
      if (ask === lastAsk) pendingDocketStore.update(() => listOf(value, readPendingDocket).filter((d) => d.id !== ""));
    },
    () => undefined,
  );
}

let timer: ReturnType<typeof setTimeout> | null = null;
let lastRead = 0;
function scheduleRead(): void {
  if (timer !== null) return;
  timer = setTimeout(() => {
    timer = null;
    lastRead = Date.now();
    void refreshPendingDockets();
  }, Math.max(0, lastRead + 250 - Date.now()));
}

let listening = false;
export function startPendingDockets(): void {
  if (listening) return;
  listening = true;
  listen("runtime:event", (value) => {
    const type = textOf(members(value).eventType);
    if (type === "runtime:review-docket-changed" || type === "runtime:cli-escalation-resolved") scheduleRead();
  });
  void refreshPendingDockets();
}

// The dockets a chat session's work raised: the session's own, and those
// whose evidence names one of its subagent sessions.
export function docketsOfSession(dockets: PendingDocket[], sessionId: string, childIds: string[]): PendingDocket[] {
  const children = new Set(childIds);
  return dockets.filter((d) => d.sessionId === sessionId || d.childSessionIds.some((id) => children.has(id)));
}
