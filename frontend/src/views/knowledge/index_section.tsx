// The knowledge view's 索引 tab. On top the index status bar: a progress bar
// once work is marked or running, the pending reason, the migration status,
// the last indexed time, failures with the last error, the visual units, and
// the rebuild buttons (a full rebuild only after confirming that it may call
// the visual model) with the index folder's. Below it the file index
// dashboard: the whole index (status, indexed of total files, failures, last
// indexed time), its six lanes as bars, and each scope with its own lanes;
// a visual lane whose work waits says why (no visual model, metadata only),
// and a source whose folder is not read says why, with its confirm button.
// Everything, errors included, is shown as text.
import { useEffect, useState } from "preact/hooks";
import { useLiveStore } from "../live_store";
import { spacesStore } from "../spaces/space_store";
import { shownSourceName } from "./source_names";
import { NotReadLine, PartlyReadLine } from "./library_tabs";
import { confirmSource, libraryTabsStore } from "./library_tabs_store";
import {
  indexStore, loadDashboard, openIndexFolder, requestRebuild, watchIndex,
  type IndexState, type IndexStatus, type Lane, type Scope,
} from "./index_store";

const statusLabels: Record<string, string> = {
  not_read: "未读取", done: "完成", pending: "待处理", indexing: "索引中", partial_failed: "部分失败", waiting: "等待重试",
  idle: "空闲", disabled: "已停用",
};
const migrationLabels: Record<string, string> = {
  migration_pending: "等待迁移", rebuilding: "重建中", stale_fallback: "沿用旧索引（上次重建失败）",
};
const scopeTypeLabels: Record<string, string> = { workspace: "工作区", document_source: "文档源", advisor: "成员" };

function statusLabel(status: string): string {
  return statusLabels[status] ?? status;
}

// The visual lane's reason in the person's words; the back end keeps the
// indexer's own text.
const visualReasons: Record<string, string> = {
  "visual index model is not configured": "未配置视觉模型",
  "visual index endpoint is not configured": "未配置视觉模型",
  "visual index is disabled": "视觉索引已关闭",
  "image is below visual index size threshold": "图片太小，只保留文件元数据",
};

// A status that waits only on the visual lane, whose work cannot go on
// (no visual model: the images keep their metadata), is done as far as the
// person can tell: every file is indexed.
function settledStatus(status: string, lanes: Lane[]): string {
  if (status === "done" || lanes.length === 0) return status;
  const open = lanes.filter((lane) => lane.status !== "done");
  const visualOnly = open.length > 0 && open.every((lane) =>
    lane.lane === "visual_index" && lane.failed === 0 && (lane.reason !== "" || lane.metadataOnly > 0));
  return visualOnly ? "done" : status;
}

// A lane whose work waits only in folders that are not read, or some of
// whose files are not (their PDFs without bubblewrap), waits for nothing: it
// reads 未读取, as those folders do, while work is still running elsewhere
// it keeps its own word.
const unread = (scope: Scope) => scope.notRead !== null || scope.partlyRead !== "";

function shownLane(lane: Lane, scopes: Scope[]): Lane {
  if (lane.status !== "pending" || lane.failed > 0) return lane;
  const open = scopes.filter((scope) => scope.lanes.some((l) => l.lane === lane.lane && l.status !== "done"));
  return open.length > 0 && open.every(unread) ? { ...lane, status: "not_read" } : lane;
}

// The whole index's status by the same rule: pending only in such folders
// is 未读取.
function shownOverall(status: string, lanes: Lane[], scopes: Scope[]): string {
  const settled = settledStatus(status, lanes);
  if (settled !== "pending") return settled;
  const open = scopes.filter((scope) => settledStatus(scope.status, scope.lanes) !== "done");
  return open.length > 0 && open.every(unread) ? "not_read" : settled;
}

export function visualReasonText(reason: string): string {
  return visualReasons[reason] ?? `只保留文件元数据：${reason}`;
}

// A decimal millisecond text as local time; any other text as it is.
export function timeText(millis: string): string {
  if (!/^\d+$/.test(millis)) return millis;
  const date = new Date(Number(millis));
  return Number.isNaN(date.getTime()) ? millis : date.toLocaleString("zh-CN", { hour12: false });
}

function Field({ name, value, class: className }: { name: string; value: string; class: string }) {
  return (
    <div class={`knowledge-index-field ${className}`}>
      <span class="muted">{name}</span> <span class="knowledge-index-value">{value}</span>
    </div>
  );
}

function RebuildButtons({ state }: { state: IndexState }) {
  const [confirming, setConfirming] = useState(false);
  const busy = state.busy.rebuild === true;
  return (
    <div class="knowledge-index-actions">
      <div class="knowledge-row knowledge-buttons">
        <button type="button" disabled={busy} onClick={() => setConfirming(true)}>全量重建</button>
        <button type="button" disabled={busy} onClick={() => void requestRebuild("fts")}>重建全文索引</button>
        <button type="button" disabled={busy} onClick={() => void requestRebuild("canonicalBlocks")}>重建块与锚点</button>
        <button type="button" disabled={state.busy.open === true} onClick={() => void openIndexFolder()}>
          打开索引文件夹
        </button>
      </div>
      {confirming && (
        <div class="knowledge-confirm knowledge-rebuild-confirm">
          <p>全量重建会重新解析全部知识文件，并可能调用已配置的视觉模型识别图片和扫描版 PDF 页面（可能产生费用）。确定要重建吗？</p>
          <button type="button" class="danger" disabled={busy}
                  onClick={() => { setConfirming(false); void requestRebuild("full"); }}>确认重建</button>
          <button type="button" onClick={() => setConfirming(false)}>取消</button>
        </div>
      )}
      {state.notice && (
        <p class={`knowledge-index-notice ${state.notice.error ? "error" : "muted"}`}>{state.notice.text}</p>
      )}
    </div>
  );
}

function StatusBar({ state }: { state: IndexState }) {
  const status: IndexStatus | null = state.status;
  const progress = status?.rebuildProgress ?? null;
  const percent = progress === null ? null : Math.round(Math.min(Math.max(progress, 0), 1) * 100);
  return (
    <section class={`knowledge-index-status ${status?.isBuilding ? "building" : ""}`}
             data-last-indexed={status?.lastIndexedAt ?? ""}>
      <h3>索引状态</h3>
      {state.statusError && <p class="error knowledge-index-status-error">{state.statusError}</p>}
      {!status && !state.statusError && <p class="muted">加载中…</p>}
      {status && (
        <>
          {percent !== null && (
            <div class="knowledge-row knowledge-index-progress">
              <progress aria-label="索引进度" max={100} value={percent} />
              <span class="knowledge-index-percent">{percent}%</span>
              <span class="muted knowledge-index-phase">
                {status.isBuilding ? "正在索引" : status.pendingCount > 0 ? "等待开始" : "已结束"}
              </span>
            </div>
          )}
          <div class="knowledge-index-fields">
            <Field name="已编目条目" value={String(status.indexedCount)} class="knowledge-index-count" />
            <Field name="最近索引" value={status.lastIndexedAt ? timeText(status.lastIndexedAt) : "尚未索引"}
                   class="knowledge-index-last" />
            {status.pendingRebuildReason && (
              <Field name="待处理原因" value={status.pendingRebuildReason} class="knowledge-index-reason" />
            )}
            {status.migrationStatus && (
              <Field name="迁移状态" value={migrationLabels[status.migrationStatus] ?? status.migrationStatus}
                     class="knowledge-index-migration" />
            )}
            <Field name="连续失败" value={`${status.failedCount} 次`} class="knowledge-index-failures" />
            <Field name="视觉单元"
                   value={`共 ${status.visual.total}，已识别 ${status.visual.indexed}，仅元数据 ${status.visual.metadataOnly}，` +
                          `失败 ${status.visual.failed}（待重试 ${status.visual.retryReady}，等待中 ${status.visual.retryDeferred}）`}
                   class="knowledge-index-visual" />
          </div>
          {status.lastError && <p class="error knowledge-index-last-error">最近错误：{status.lastError}</p>}
        </>
      )}
      <RebuildButtons state={state} />
    </section>
  );
}

function LaneRow({ lane }: { lane: Lane }) {
  const percent = lane.total > 0 ? Math.round((Math.min(lane.done, lane.total) / lane.total) * 100) : 100;
  return (
    <li class={`knowledge-lane ${lane.status}`} data-lane={lane.lane}>
      <span class="knowledge-lane-label">{lane.label}</span>
      <progress aria-label={lane.label} max={100} value={percent} />
      <span class="knowledge-lane-count">{lane.done} / {lane.total}</span>
      <span class="knowledge-lane-status">{statusLabel(lane.status)}</span>
      <span class="knowledge-lane-extra">
        {lane.failed > 0 && <span class="error knowledge-lane-failed">失败 {lane.failed}</span>}
        {lane.metadataOnly > 0 && <span class="muted knowledge-lane-metadata">仅元数据 {lane.metadataOnly}</span>}
        {lane.nextRetryAt && <span class="muted knowledge-lane-retry">下次重试 {timeText(lane.nextRetryAt)}</span>}
        {lane.reason && <span class="muted knowledge-lane-reason">{visualReasonText(lane.reason)}</span>}
      </span>
    </li>
  );
}

function Lanes({ lanes, scopes }: { lanes: Lane[]; scopes: Scope[] }) {
  return (
    <ul class="knowledge-list knowledge-lanes">
      {lanes.map((lane) => <LaneRow key={lane.lane} lane={shownLane(lane, scopes)} />)}
    </ul>
  );
}

function ScopeCard({ scope }: { scope: Scope }) {
  const spaces = useLiveStore(spacesStore);
  const busy = useLiveStore(libraryTabsStore).busy[`source:confirm:${scope.scopeId}`] === true;
  const name = scope.scopeType === "document_source" ? shownSourceName(scope.name, spaces) : scope.name;
  // A folder that is not read, or some of whose files are not (its PDFs
  // without bubblewrap), waits for nothing: it says so and why.
  const status = scope.notRead || scope.partlyRead ? "not_read" : settledStatus(scope.status, scope.lanes);
  const confirm = (id: string) => void confirmSource(id).then(() => loadDashboard());
  return (
    <li class={`knowledge-scope ${status}`} data-scope-id={scope.scopeId}>
      <div class="knowledge-note-head">
        <span class="knowledge-note-title knowledge-scope-name">{name}</span>
        <span class="knowledge-outcome">{scopeTypeLabels[scope.scopeType] ?? scope.scopeType}</span>
        <span class="knowledge-scope-status">{statusLabel(status)}</span>
        <span class="muted knowledge-scope-files">{scope.fileCount} 个文件</span>
        {scope.failedCount > 0 && <span class="error knowledge-scope-failed">失败 {scope.failedCount}</span>}
      </div>
      <NotReadLine id={scope.scopeId} notRead={scope.notRead} busy={busy} onConfirm={confirm} />
      <PartlyReadLine text={scope.partlyRead} />
      <Lanes lanes={scope.lanes} scopes={[scope]} />
    </li>
  );
}

function DashboardPanel({ state }: { state: IndexState }) {
  const dashboard = state.dashboard;
  return (
    <section class="knowledge-dashboard">
      <h3>文件索引</h3>
      {state.dashboardError && <p class="error knowledge-dashboard-error">{state.dashboardError}</p>}
      {!dashboard && !state.dashboardError && <p class="muted">加载中…</p>}
      {dashboard && (
        <>
          <div class="knowledge-index-fields knowledge-dashboard-overall" data-status={dashboard.status}>
            <Field name="状态" value={statusLabel(shownOverall(dashboard.status, dashboard.lanes, dashboard.scopes))} class="knowledge-dashboard-status" />
            <Field name="已索引" value={`${dashboard.indexedFiles} / ${dashboard.totalFiles} 个文件`}
                   class="knowledge-dashboard-files" />
            <Field name="失败" value={String(dashboard.failedFiles)} class="knowledge-dashboard-failed" />
            <Field name="最近索引" value={dashboard.lastIndexedAt ? timeText(dashboard.lastIndexedAt) : "尚未索引"}
                   class="knowledge-dashboard-last" />
          </div>
          <div class="knowledge-dashboard-lanes"><Lanes lanes={dashboard.lanes} scopes={dashboard.scopes} /></div>
          <h4>范围</h4>
          <ul class="knowledge-list knowledge-scopes">
            {dashboard.scopes.map((scope) => <ScopeCard key={scope.scopeId} scope={scope} />)}
          </ul>
        </>
      )}
    </section>
  );
}

export function IndexTab() {
  const state = useLiveStore(indexStore);
  useEffect(() => watchIndex(), []);
  return (
    <div class="knowledge-tab knowledge-index">
      <StatusBar state={state} />
      <DashboardPanel state={state} />
    </div>
  );
}
