// The Wander view's state: the drawn material cards, a brainstorm run with
// its steps as "wander:progress" reports them, the idea it produced or the
// issues of a rejected answer, and the history. It outlives the view, so a
// run that ends while another view is open is shown on return.
import { invokeChannel, listen, sendChannel } from "../../bridge";
import { callChannel, errorText, listOf, members, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";

export interface WanderCard {
  id: string;
  title: string;
  type: string;
  content: string;
  status: string;
  raw: unknown;
}

export interface WanderStep {
  stepIndex: number;
  phase: string;
  title: string;
  status: string;
  detail: string;
}

export interface WanderIdea {
  title: string;
  direction: string;
  frame: { targetReader: string; coreTension: string; angle: string; materialEntry: string };
  connections: number[];
}

export interface WanderResult {
  ideas: WanderIdea[];
  thinking: string[];
}

export interface WanderIssue {
  path: string;
  message: string;
}

export interface WanderHistoryEntry {
  id: string;
  createdAt: number;
  cards: WanderCard[];
  result: WanderResult | null;
}

export interface WanderState {
  cards: WanderCard[];
  drawing: boolean;
  drawNotice: string | null;
  drawWarning: string | null;
  multiChoice: boolean;
  running: boolean;
  requestId: string | null;
  sessionId: string | null;
  steps: WanderStep[];
  result: WanderResult | null;
  issues: WanderIssue[];
  error: string | null;
  tooFew: boolean;
  history: WanderHistoryEntry[];
  historyError: string | null;
}

export const tooFewText = "可用于漫步的素材不足 3 条，请先采集更多内容。";

export const wanderStore = liveStore<WanderState>({
  cards: [],
  drawing: false,
  drawNotice: null,
  drawWarning: null,
  multiChoice: false,
  running: false,
  requestId: null,
  sessionId: null,
  steps: [],
  result: null,
  issues: [],
  error: null,
  tooFew: false,
  history: [],
  historyError: null,
});

function change(edit: (s: WanderState) => Partial<WanderState>): void {
  wanderStore.update((s) => ({ ...s, ...edit(s) }));
}

function readCard(value: unknown): WanderCard {
  const c = members(value);
  return {
    id: textOf(c.id),
    title: textOf(c.title) || "未命名素材",
    type: textOf(c.type) || "note",
    content: textOf(c.content),
    status: textOf(c.wanderIndexStatus) || textOf(members(c.meta).wanderIndexStatus),
    raw: value,
  };
}

function readIdea(value: unknown): WanderIdea {
  const v = members(value);
  const frame = members(v.direction_frame);
  const topic = members(v.topic);
  return {
    title: textOf(topic.title),
    direction: textOf(v.content_direction),
    frame: {
      targetReader: textOf(frame.target_reader),
      coreTension: textOf(frame.core_tension),
      angle: textOf(frame.angle),
      materialEntry: textOf(frame.material_entry),
    },
    connections: Array.isArray(topic.connections) ? topic.connections.filter((n): n is number => typeof n === "number") : [],
  };
}

export function readResult(text: unknown): WanderResult | null {
  if (typeof text !== "string") return null;
  try {
    const value = members(JSON.parse(text));
    const ideas = Array.isArray(value.options) && value.options.length > 0 ? value.options.map(readIdea) : [readIdea(value)];
    return { ideas, thinking: textsOf(value.thinking_process) };
  } catch {
    return null;
  }
}

function readHistory(value: unknown): WanderHistoryEntry {
  const h = members(value);
  let cards: WanderCard[] = [];
  try {
    cards = listOf(JSON.parse(textOf(h.items)), readCard);
  } catch {
    cards = [];
  }
  return { id: textOf(h.id), createdAt: typeof h.createdAt === "number" ? h.createdAt : 0, cards, result: readResult(h.result) };
}

export async function drawRandom(): Promise<void> {
  change(() => ({ drawing: true, drawNotice: null, drawWarning: null, tooFew: false }));
  try {
    const cards = listOf(await callChannel("wander:get-random"), readCard);
    change(() => ({ cards, drawing: false, tooFew: cards.length < 3 }));
  } catch (error) {
    change(() => ({ drawing: false, drawNotice: errorText(error) }));
  }
}

export async function drawGuided(topic: string, targetCount: number, anchor: WanderCard | null): Promise<void> {
  change(() => ({ drawing: true, drawNotice: null, drawWarning: null, tooFew: false }));
  try {
    const payload: Record<string, unknown> = { topic, targetCount };
    if (anchor) payload.anchorItem = anchor.raw;
    const answer = members(await callChannel("wander:get-guided-items", payload));
    const cards = listOf(answer.items, readCard);
    change(() => ({ cards, drawing: false, drawWarning: typeof answer.warning === "string" ? answer.warning : null }));
  } catch (error) {
    change(() => ({ drawing: false, drawNotice: errorText(error) }));
  }
}

export function setMultiChoice(multiChoice: boolean): void {
  change(() => ({ multiChoice }));
}

export function removeCard(id: string): void {
  change((s) => ({ cards: s.cards.filter((c) => c.id !== id) }));
}

// An English refusal of the back end reads with a Chinese lead in place.
function failureText(text: string): string {
  return /[\u4e00-\u9fff]/.test(text) ? text : `漫步失败：${text}`;
}

export async function brainstorm(): Promise<void> {
  const state = wanderStore.get();
  const requestId = `wander-request-${Date.now()}`;
  change(() => ({
    running: true, requestId, sessionId: null, steps: [], result: null, issues: [], error: null, tooFew: false,
  }));
  try {
    // The reply of a refused answer carries "error" with its issues: read as it came.
    const answer = members(await invokeChannel("wander:brainstorm", {
      items: state.cards.map((c) => c.raw),
      options: { requestId, multiChoice: state.multiChoice },
    }));
    if (wanderStore.get().requestId !== requestId) return;
    if (textOf(answer.error) === tooFewText) {
      change(() => ({ running: false, tooFew: true }));
      return;
    }
    const issues = listOf(answer.validationIssues, (i) => ({ path: textOf(members(i).path), message: textOf(members(i).message) }));
    change(() => ({
      running: false,
      result: readResult(answer.result),
      issues,
      error: typeof answer.error === "string" ? failureText(answer.error) : null,
    }));
    if (typeof answer.historyId === "string") void loadHistory();
  } catch (error) {
    if (wanderStore.get().requestId !== requestId) return;
    const text = errorText(error);
    change(() => ({ running: false, error: text === "chat generation cancelled" ? "已取消，本次漫步没有保存。" : failureText(text) }));
  }
}

export function cancelBrainstorm(): void {
  const { sessionId } = wanderStore.get();
  if (sessionId) void sendChannel("chat:cancel", { sessionId }).catch(() => undefined);
}

export async function loadHistory(): Promise<void> {
  try {
    const history = listOf(await callChannel("wander:list-history"), readHistory);
    change(() => ({ history, historyError: null }));
  } catch (error) {
    change(() => ({ historyError: errorText(error) }));
  }
}

export async function deleteHistory(id: string): Promise<void> {
  try {
    await callChannel("wander:delete-history", id);
  } catch (error) {
    change(() => ({ historyError: errorText(error) }));
  }
  await loadHistory();
}

export function showHistoryEntry(entry: WanderHistoryEntry): void {
  change(() => ({ cards: entry.cards, result: entry.result, issues: [], error: null, steps: [] }));
}

let listening = false;

export function startWanderEvents(): void {
  if (listening) return;
  listening = true;
  listen("wander:progress", (value) => {
    const e = members(value);
    if (textOf(e.requestId) !== wanderStore.get().requestId) return;
    const step: WanderStep = {
      stepIndex: typeof e.stepIndex === "number" ? e.stepIndex : 0,
      phase: textOf(e.phase),
      title: textOf(e.title),
      status: textOf(e.status),
      detail: textOf(e.detail),
    };
    change((s) => ({
      sessionId: textOf(e.sessionId) || s.sessionId,
      steps: [...s.steps.filter((old) => old.stepIndex !== step.stepIndex), step].sort((a, b) => a.stepIndex - b.stepIndex),
    }));
  });
}
