// The long-term memories as the memory view shows them, and the channels
// that act on them. It outlives the view, so a maintenance pass started
// before the user left the view still reports its outcome when they come
// back. Every refusal is kept as the notice of the part that asked, shown as
// the back end wrote it.
import { listOf, members, numberOf, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice } from "../section_state";
import { localDateTime } from "../time_text";

export interface Memory {
  id: string;
  content: string;
  type: string;
  tags: string[];
  scope: string;
  status: string;
  updatedAt: number;
  archivedAt: number;
  archiveReason: string;
  revision: number;
  // Set on search results only.
  score: number | null;
  reasons: string[];
}

export interface HistoryEntry {
  id: string;
  memoryId: string;
  action: string;
  reason: string;
  timestamp: number;
  content: string;
}

export type { Notice };

export type Section = "list" | "search" | "form" | "history" | "index" | "maintenance";

export interface MemoryState {
  active: Memory[];
  archived: Memory[];
  query: string;
  results: Memory[] | null;
  history: HistoryEntry[];
  // The memory whose history is shown; null for all of it.
  historyOf: string | null;
  index: Record<string, unknown>;
  maintenance: Record<string, unknown>;
  notices: Partial<Record<Section, Notice>>;
  busy: Partial<Record<string, boolean>>;
}

const initial: MemoryState = {
  active: [], archived: [], query: "", results: null, history: [], historyOf: null, index: {}, maintenance: {},
  notices: {}, busy: {},
};

export const memoryStore = liveStore<MemoryState>(initial);

const { change, notify, setBusy, run } = sectionActions<Section, MemoryState>(memoryStore);

export function readMemory(value: unknown): Memory {
  const m = members(value);
  return {
    id: textOf(m.id),
    content: textOf(m.content),
    type: textOf(m.type) || "general",
    tags: textsOf(m.tags),
    scope: textOf(m.scope) || "user",
    status: textOf(m.status) || "active",
    updatedAt: numberOf(m.updatedAt) || numberOf(m.createdAt),
    archivedAt: numberOf(m.archivedAt),
    archiveReason: textOf(m.archiveReason),
    revision: numberOf(m.revision) || 1,
    score: typeof m.score === "number" ? m.score : null,
    reasons: textsOf(m.matchReasons),
  };
}

function readHistory(value: unknown): HistoryEntry {
  const e = members(value);
  const snapshot = members(e.after ?? e.before);
  return {
    id: textOf(e.id),
    memoryId: textOf(e.memoryId),
    action: textOf(e.action),
    reason: textOf(e.reason),
    timestamp: numberOf(e.timestamp),
    content: textOf(snapshot.content),
  };
}


// Loads of one kind may overlap (a change's reload while the first one is
// still out); only the answer of the latest one is shown.
const latest: Record<string, number> = {};
function begin(kind: string): () => boolean {
  const ticket = (latest[kind] ?? 0) + 1;
  latest[kind] = ticket;
  return () => latest[kind] === ticket;
}

export async function loadLists(): Promise<void> {
  const current = begin("lists");
  const active = await run("list", "list", "memory:list");
  const archived = await run("list", "archived", "memory:archived");
  if (!current()) return;
  change(() => ({
    ...(active !== null ? { active: listOf(active, readMemory) } : {}),
    ...(archived !== null ? { archived: listOf(archived, readMemory) } : {}),
  }));
}

export async function loadHistory(memoryId: string | null): Promise<void> {
  const current = begin("history");
  const entries = await run("history", "history", "memory:history");
  if (entries === null || !current()) return;
  const all = listOf(entries, readHistory);
  // The heading and its entries change together: one memory's heading never
  // stands over the whole history still shown from before.
  change(() => ({ historyOf: memoryId, history: memoryId === null ? all : all.filter((e) => e.memoryId === memoryId) }));
}

export async function loadIndexStatus(): Promise<void> {
  const current = begin("index");
  const status = await run("index", "index", "memory:diagnostics");
  if (status !== null && current()) change(() => ({ index: members(status) }));
}

export async function loadMaintenanceStatus(): Promise<void> {
  const current = begin("maintenance");
  const status = await run("maintenance", "maintenance-status", "memory:maintenance-status");
  if (status !== null && current()) change(() => ({ maintenance: members(status) }));
}

export async function openMemories(): Promise<void> {
  await Promise.all([loadLists(), loadHistory(memoryStore.get().historyOf), loadIndexStatus(), loadMaintenanceStatus()]);
}

async function afterChange(): Promise<void> {
  await loadLists();
  await loadHistory(memoryStore.get().historyOf);
  await loadIndexStatus();
  await loadMaintenanceStatus();
  const query = memoryStore.get().query;
  if (memoryStore.get().results !== null && query.trim() !== "") await search(query);
}

export async function search(query: string): Promise<void> {
  change(() => ({ query }));
  if (query.trim() === "") {
    begin("search");
    change(() => ({ results: null }));
    return;
  }
  const current = begin("search");
  const items = await run("search", "search", "memory:search", { query, limit: 50 });
  if (items !== null && current()) change(() => ({ results: listOf(items, readMemory) }));
}

export interface MemoryDraft {
  content: string;
  type: string;
  tags: string;
  scope: string;
}

// Adds a memory, or changes the one with `id`. True when it was stored.
export async function saveMemory(id: string | null, draft: MemoryDraft): Promise<boolean> {
  const payload = {
    content: draft.content, type: draft.type, tags: draft.tags, scope: draft.scope,
    ...(id !== null ? { id } : {}),
  };
  const saved = await run("form", "save", id === null ? "memory:add" : "memory:update", payload);
  if (saved === null) return false;
  await afterChange();
  notify("form", id === null ? "已添加记忆" : "已保存修改");
  return true;
}

export async function archiveMemory(id: string): Promise<void> {
  if ((await run("list", `archive:${id}`, "memory:archive", { id })) !== null) await afterChange();
}

export async function deleteMemory(id: string): Promise<void> {
  if ((await run("list", `delete:${id}`, "memory:delete", { id })) !== null) await afterChange();
}

export async function rebuildIndex(): Promise<void> {
  if ((await run("index", "rebuild", "memory:rebuild-index")) === null) return;
  await loadIndexStatus();
  notify("index", "索引已重建");
}

// Runs one maintenance pass now; the view stays busy until the pass has
// ended and the lists show its changes, then shows its outcome.
export async function runMaintenance(): Promise<void> {
  setBusy("maintenance-run", true);
  try {
    const outcome = await run("maintenance", "maintenance-call", "memory:maintenance-run");
    if (outcome === null) return;
    await afterChange();
    const o = members(outcome);
    if (o.skipped === true) notify("maintenance", "整理已跳过：没有待整理的记忆");
    else notify("maintenance", `整理完成：新增或修改 ${numberOf(o.applied)} 条，归档 ${numberOf(o.archived)} 条，删除 ${numberOf(o.deleted)} 条`);
  } finally {
    setBusy("maintenance-run", false);
  }
}

// A memory's time as every view writes one ("2027/1/2 14:58:07").
export function formatTime(millis: number): string {
  return millis ? localDateTime(millis) : "—";
}
