// The knowledge view's index section: the index status
// ("knowledge_get_index_status": progress, pending reason, migration status,
// last indexed time, failures, visual units), the rebuild requests
// ("knowledge_rebuild_catalog") and the index folder
// ("knowledge_open_index_root"), and the file index dashboard
// ("knowledge_get_file_index_dashboard": the overall record, its six lanes and
// every scope's). It outlives the view. While the section is open the
// dashboard follows "knowledge:changed", "knowledge:catalog-updated" and
// "knowledge:file-index-updated"; the status is read again each second as
// long as a build is pending or running, the dashboard with it, so a run's
// counts move while it works, and every few seconds otherwise, so a run the
// folder watcher starts is seen as it starts. Opening it reads both anew.
import { listen } from "../../bridge";
import { callCommand, errorText, members, numberOf, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { notReadFrom, type NotRead } from "./library_tabs_store";

export interface VisualUnits {
  total: number;
  indexed: number;
  metadataOnly: number;
  failed: number;
  retryDeferred: number;
  retryReady: number;
}

export interface IndexStatus {
  indexedCount: number;
  visual: VisualUnits;
  pendingCount: number;
  failedCount: number;
  rebuildProgress: number | null;
  lastIndexedAt: string;
  isBuilding: boolean;
  lastError: string;
  migrationStatus: string;
  pendingRebuildReason: string;
}

export interface Lane {
  lane: string;
  label: string;
  status: string;
  done: number;
  total: number;
  failed: number;
  metadataOnly: number;
  lastUpdatedAt: string;
  nextRetryAt: string;
  // Why the visual lane's work stays undone, as the back end wrote it.
  reason: string;
}

export interface Scope {
  scopeId: string;
  name: string;
  scopeType: string;
  ownerName: string;
  fileCount: number;
  status: string;
  failedCount: number;
  lanes: Lane[];
  // A document source whose folder is not read: why.
  notRead: NotRead | null;
  // A document source some of whose files were not read: why, briefly.
  partlyRead: string;
}

export interface Dashboard {
  status: string;
  indexedFiles: number;
  totalFiles: number;
  failedFiles: number;
  lastIndexedAt: string;
  lanes: Lane[];
  scopes: Scope[];
}

export interface Notice {
  text: string;
  error: boolean;
}

export interface IndexState {
  status: IndexStatus | null;
  statusError: string;
  dashboard: Dashboard | null;
  dashboardError: string;
  notice: Notice | null;
  busy: Partial<Record<string, boolean>>;
}

export const indexStore = liveStore<IndexState>({
  status: null, statusError: "", dashboard: null, dashboardError: "", notice: null, busy: {},
});

function change(edit: (state: IndexState) => Partial<IndexState>): void {
  indexStore.update((state) => ({ ...state, ...edit(state) }));
}

function setBusy(key: string, busy: boolean): void {
  change((state) => ({ busy: { ...state.busy, [key]: busy } }));
}

function statusFrom(value: unknown): IndexStatus {
  const body = members(value);
  const visual = members(body.visualIndex);
  return {
    indexedCount: numberOf(body.indexedCount),
    visual: {
      total: numberOf(visual.totalUnits), indexed: numberOf(visual.indexedUnits),
      metadataOnly: numberOf(visual.metadataOnlyUnits), failed: numberOf(visual.failedUnits),
      retryDeferred: numberOf(visual.retryDeferredUnits), retryReady: numberOf(visual.retryReadyUnits),
    },
    pendingCount: numberOf(body.pendingCount),
    failedCount: numberOf(body.failedCount),
    rebuildProgress: typeof body.rebuildProgress === "number" ? body.rebuildProgress : null,
    lastIndexedAt: textOf(body.lastIndexedAt),
    isBuilding: body.isBuilding === true,
    lastError: textOf(body.lastError),
    migrationStatus: textOf(body.migrationStatus),
    pendingRebuildReason: textOf(body.pendingRebuildReason),
  };
}

function laneFrom(value: unknown): Lane {
  const body = members(value);
  return {
    lane: textOf(body.lane), label: textOf(body.label) || textOf(body.lane), status: textOf(body.status),
    done: numberOf(body.done), total: numberOf(body.total), failed: numberOf(body.failed),
    metadataOnly: numberOf(body.metadataOnly), lastUpdatedAt: textOf(body.lastUpdatedAt),
    nextRetryAt: textOf(body.nextRetryAt), reason: textOf(body.reason),
  };
}

function lanesOf(value: unknown): Lane[] {
  return Array.isArray(value) ? value.map(laneFrom) : [];
}

function dashboardFrom(value: unknown): Dashboard {
  const body = members(value);
  const overall = members(body.overall);
  const scopes = Array.isArray(body.scopes) ? body.scopes.map(members) : [];
  return {
    status: textOf(overall.status),
    indexedFiles: numberOf(overall.indexedFiles),
    totalFiles: numberOf(overall.totalFiles),
    failedFiles: numberOf(overall.failedFiles),
    lastIndexedAt: textOf(overall.lastIndexedAt),
    lanes: lanesOf(body.lanes),
    scopes: scopes.map((scope) => ({
      scopeId: textOf(scope.scopeId), name: textOf(scope.name) || textOf(scope.scopeId),
      scopeType: textOf(scope.scopeType), ownerName: textOf(scope.ownerName), fileCount: numberOf(scope.fileCount),
      status: textOf(scope.status), failedCount: numberOf(scope.failedCount), lanes: lanesOf(scope.lanes),
      notRead: notReadFrom(scope.notRead), partlyRead: textOf(scope.partlyRead),
    })),
  };
}

// As for the status, only the newest read's answer is shown.
let dashboardReads = 0;

export async function loadDashboard(): Promise<void> {
  const read = ++dashboardReads;
  setBusy("dashboard", true);
  try {
    const dashboard = dashboardFrom(await callCommand("knowledge_get_file_index_dashboard"));
    if (read === dashboardReads) change(() => ({ dashboard, dashboardError: "" }));
  } catch (error) {
    if (read === dashboardReads) change(() => ({ dashboardError: errorText(error) }));
  } finally {
    if (read === dashboardReads) setBusy("dashboard", false);
  }
}

// Open sections of the view; the status is polled only while one is.
let watchers = 0;
let pollTimer: ReturnType<typeof setTimeout> | null = null;

function working(status: IndexStatus | null): boolean {
  return !!status && (status.isBuilding || status.pendingCount > 0);
}

// Each second while work is marked or running, else every three seconds.
function schedulePoll(): void {
  if (pollTimer !== null || watchers === 0) return;
  const busy = working(indexStore.get().status);
  pollTimer = setTimeout(() => {
    pollTimer = null;
    void loadStatus();
  }, busy ? 1000 : 3000);
}

// Reads overlap (a poll, a request's own read, a section's mount) and their
// answers may come back in any order: only the newest read's answer is shown.
let statusReads = 0;

export async function loadStatus(): Promise<void> {
  const read = ++statusReads;
  const wasWorking = working(indexStore.get().status);
  try {
    const status = statusFrom(await callCommand("knowledge_get_index_status"));
    if (read !== statusReads) return;
    change(() => ({ status, statusError: "" }));
    // A build that runs or just ended changes what the dashboard counts.
    if (watchers > 0 && (working(status) || wasWorking)) void loadDashboard();
  } catch (error) {
    if (read !== statusReads) return;
    change(() => ({ statusError: errorText(error) }));
  }
  schedulePoll();
}

// The section's mount: the first reads, then polling while a build runs.
// The answer ends the watch.
export function watchIndex(): () => void {
  watchers += 1;
  void loadStatus();
  void loadDashboard();
  return () => {
    watchers -= 1;
    if (watchers === 0 && pollTimer !== null) {
      clearTimeout(pollTimer);
      pollTimer = null;
    }
  };
}

const rebuildNotices: Record<string, string> = {
  full: "已请求全量重建",
  fts: "已请求重建全文索引",
  canonicalBlocks: "已请求重建块与引用锚点",
};

// "full" only after the person confirmed that the visual model may be called.
export async function requestRebuild(mode: "full" | "fts" | "canonicalBlocks"): Promise<void> {
  const payload: Record<string, unknown> = { mode };
  if (mode === "full") payload.includeVisualIndex = true;
  setBusy("rebuild", true);
  change(() => ({ notice: null }));
  try {
    const answer = members(await callCommand("knowledge_rebuild_catalog", { payload }));
    const accepted = textOf(answer.mode) || mode;
    change(() => ({ notice: { text: rebuildNotices[accepted] ?? `已请求重建（${accepted}）`, error: false } }));
  } catch (error) {
    change(() => ({ notice: { text: errorText(error), error: true } }));
  } finally {
    setBusy("rebuild", false);
  }
  await loadStatus();
}

export async function openIndexFolder(): Promise<void> {
  setBusy("open", true);
  change(() => ({ notice: null }));
  try {
    const answer = members(await callCommand("knowledge_open_index_root"));
    change(() => ({ notice: { text: `已打开索引文件夹：${textOf(answer.path)}`, error: false } }));
  } catch (error) {
    change(() => ({ notice: { text: errorText(error), error: true } }));
  } finally {
    setBusy("open", false);
  }
}

let listening = false;

// Reads the dashboard and the status again on the index's and the catalog's
// changes while the section is open.
export function followIndexEvents(): void {
  if (listening) return;
  listening = true;
  for (const event of ["knowledge:changed", "knowledge:catalog-updated", "knowledge:file-index-updated"]) {
    listen(event, () => {
      // A closed section reads both anew when it opens.
      if (watchers === 0) return;
      void loadDashboard();
      void loadStatus();
    });
  }
}
