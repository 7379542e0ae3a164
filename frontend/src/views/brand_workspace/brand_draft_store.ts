// The brand initialization draft as the 初始化 tab shows it: the stored
// draft, a submission from the form, the analysis with its runtime task and
// the hidden session's reply as it streams, its cancelling, confirmation and
// discarding. Refusals are kept as the tab's notice.
import { listen, sendChannel } from "../../bridge";
import { callChannel, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";
import { refreshBrandWorkspace } from "./brand_workspace_store";

export interface AnalysisRun { taskId: string; sessionId: string; status: string; reply: string }

export interface DraftState extends SectionState<"draft"> {
  loaded: boolean;
  draft: Record<string, unknown> | null;
  analyzing: boolean;
  run: AnalysisRun | null;
}

export const draftStore = liveStore<DraftState>({ loaded: false, draft: null, analyzing: false, run: null, notices: {}, busy: {} });
const { attempt, notify, clearNotice } = sectionActions<"draft", DraftState>(draftStore);

function setDraft(value: unknown): void {
  const draft = value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  draftStore.update((s) => ({ ...s, loaded: true, draft }));
}

export async function refreshDraft(): Promise<void> {
  await attempt("draft", "refresh", async () => setDraft(members(await callChannel("brand-workspace:initialization-draft:get")).draft));
}

export async function submitDraft(payload: Record<string, unknown>): Promise<boolean> {
  const done = await attempt("draft", "submit", async () => {
    setDraft(members(await callChannel("brand-workspace:initialization-draft:submit", payload)).draft);
    return true;
  });
  if (done) notify("draft", "草稿已保存");
  return done === true;
}

// The text each session streamed while an analysis runs and before the
// task naming its session was found: the first deltas come before that.
let earlyText = new Map<string, string>();

let listening = false;
function followStream(): void {
  if (listening) return;
  listening = true;
  listen("runtime:event", (value) => {
    const body = members(value);
    if (body.eventType !== "runtime:text-delta") return;
    const content = textOf(members(body.payload).content);
    const sessionId = textOf(body.sessionId);
    if (!content || sessionId === "") return;
    const { run, analyzing } = draftStore.get();
    if (run && run.sessionId === sessionId) {
      draftStore.update((s) => (s.run ? { ...s, run: { ...s.run, reply: s.run.reply + content } } : s));
    } else if (analyzing) {
      earlyText.set(sessionId, (earlyText.get(sessionId) ?? "") + content);
    }
  });
}

// The running analysis task, found while the analysis call waits.
async function watchTask(): Promise<void> {
  while (draftStore.get().analyzing) {
    try {
      const tasks = await callChannel("tasks:list", { taskType: "brand_initialization_analysis", limit: 5 });
      const list = Array.isArray(tasks) ? tasks : Array.isArray(members(tasks).tasks) ? (members(tasks).tasks as unknown[]) : [];
      const newest = list.map(members).sort((a, b) => Number(b.createdAt ?? 0) - Number(a.createdAt ?? 0))[0];
      if (newest && draftStore.get().analyzing) {
        const taskId = textOf(newest.id);
        const sessionId = textOf(newest.ownerSessionId);
        const status = textOf(newest.status);
        draftStore.update((s) => {
          const same = s.run && s.run.taskId === taskId && s.run.sessionId === sessionId;
          const reply = same && s.run ? s.run.reply : earlyText.get(sessionId) ?? "";
          return { ...s, run: { taskId, sessionId, status, reply } };
        });
      }
    } catch { /* the next look tries again */ }
    await new Promise((resolve) => setTimeout(resolve, 400));
  }
}

export async function analyzeDraft(): Promise<void> {
  followStream();
  earlyText = new Map();
  draftStore.update((s) => ({ ...s, analyzing: true, run: null }));
  void watchTask();
  const done = await attempt("draft", "analyze", async () => {
    const answer = members(await callChannel("brand-workspace:initialization-draft:analyze"));
    setDraft(answer.draft);
    // A reply quicker than the task's lookup: the draft names its session.
    const input = members(members(answer.draft).analysisInput);
    const sessionId = textOf(input.agentSessionId);
    if (sessionId !== "" && draftStore.get().run?.sessionId !== sessionId) {
      draftStore.update((s) => ({
        ...s, run: { taskId: textOf(input.runtimeTaskId), sessionId, status: "completed", reply: earlyText.get(sessionId) ?? "" },
      }));
    }
    return true;
  });
  earlyText = new Map();
  draftStore.update((s) => ({ ...s, analyzing: false, run: s.run ? { ...s.run, status: done ? "completed" : s.run.status } : null }));
  if (done) notify("draft", "分析完成");
  else await refreshDraft();
}

// The turn stops and its task is marked cancelled; the draft keeps what an
// earlier analysis found.
export async function cancelAnalysis(): Promise<void> {
  const run = draftStore.get().run;
  if (!run) return;
  await attempt("draft", "cancel", async () => {
    if (run.sessionId) await sendChannel("chat:cancel", { sessionId: run.sessionId });
    await callChannel("tasks:cancel", { taskId: run.taskId });
    draftStore.update((s) => (s.run ? { ...s, run: { ...s.run, status: "cancelled" } } : s));
  });
}

export async function confirmDraft(): Promise<boolean> {
  const done = await attempt("draft", "confirm", async () => {
    const answer = members(await callChannel("brand-workspace:initialization-draft:confirm"));
    setDraft(answer.draft);
    return textOf(members(answer.brand).name);
  });
  // The confirmed draft says itself what was made (its status and the line
  // under its buttons): no notice repeats it.
  if (done !== null) {
    clearNotice("draft");
    await refreshBrandWorkspace();
  }
  return done !== null;
}

export async function discardDraft(): Promise<void> {
  const done = await attempt("draft", "discard", async () => {
    await callChannel("brand-workspace:initialization-draft:discard");
    setDraft(null);
    return true;
  });
  if (done) notify("draft", "草稿已丢弃");
}
