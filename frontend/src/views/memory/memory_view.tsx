// The memory view ("记忆"): the active and archived long-term memories, a
// search with each hit's score and reasons, a form that adds a memory or
// edits one (content, type, tags, scope), archiving and deleting after a
// confirmation, the change history of all memories or of one, the full-text
// index's state with its rebuild, and the background maintenance's state
// with a pass run on demand. Every text a memory holds is shown as text.
import { render } from "preact";
import { useState } from "preact/hooks";
import { useLiveStore } from "../live_store";
import {
  archiveMemory, deleteMemory, formatTime, loadHistory, memoryStore, openMemories, rebuildIndex, runMaintenance,
  saveMemory, search, type Memory, type MemoryDraft, type MemoryState, type Section,
} from "./memory_store";
import { platformWord } from "../words";
import "./memory.css";

const actionLabels: Record<string, string> = { create: "新增", update: "修改", archive: "归档", delete: "删除" };

function NoticeLine({ state, section }: { state: MemoryState; section: Section }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`memory-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

// A memory's stored type and scope, as the list and the form show them;
// a word typed in the form is stored as the value it names.
const typeLabels: Record<string, string> = {
  general: "通用", preference: "偏好", fact: "事实", profile: "个人资料", instruction: "要求", project: "项目", task: "任务",
  account_profile: "账号画像",
};

// The tags and the words an account import writes into its memories (the
// program's kinds and the platform's id), as the person reads them; the
// stored memory keeps them.
const accountKindWords: Record<string, string> = {
  account_profile: "账号画像", "account-profile": "账号画像", account_preference: "账号偏好", account_guardrail: "创作禁区",
};
const tagWord = (tag: string) => accountKindWords[tag] ?? platformWord(tag);
// The tags in words, each once, without the word the type already says.
const shownTags = (memory: Memory) =>
  [...new Set(memory.tags.map(tagWord))].filter((tag) => tag !== (typeLabels[memory.type] ?? memory.type));
const importedLine = /^账号 @(.*?)（([A-Za-z0-9_-]*)）的长期偏好：/;
// An imported memory's text with the platform by its name and a guardrail
// called one (`tags`: the memory's, when known).
function shownText(content: string, tags: string[]): string {
  const found = importedLine.exec(content);
  if (!found) return content;
  const what = tags.includes("account_guardrail") ? "创作禁区" : "长期偏好";
  const platform = found[2] ? `（${platformWord(found[2])}）` : "";
  return `账号 @${found[1]}${platform}的${what}：${content.slice(found[0].length)}`;
}
const shownContent = (memory: Memory) => shownText(memory.content, memory.tags);
const scopeLabels: Record<string, string> = { user: "个人", workspace: "工作区", space: "空间", project: "项目", session: "会话", global: "全局" };
const storedValue = (labels: Record<string, string>, shown: string) =>
  Object.keys(labels).find((value) => labels[value] === shown.trim()) ?? shown;

const emptyDraft: MemoryDraft = { content: "", type: "general", tags: "", scope: "user" };

function MemoryForm({ state, editing, onDone }: { state: MemoryState; editing: Memory | null; onDone: () => void }) {
  const [draft, setDraft] = useState<MemoryDraft>(
    editing ? { content: editing.content, type: editing.type, tags: editing.tags.join(", "), scope: editing.scope }
            : emptyDraft);
  const set = (key: keyof MemoryDraft, value: string) => setDraft((current) => ({ ...current, [key]: value }));
  const busy = state.busy.save === true;
  return (
    <section class="memory-form">
      <h3>{editing ? "编辑记忆" : "添加记忆"}</h3>
      <form onSubmit={async (event) => {
        event.preventDefault();
        if (await saveMemory(editing ? editing.id : null, draft)) {
          setDraft(emptyDraft);
          onDone();
        }
      }}>
        <textarea aria-label="记忆内容" rows={3} value={draft.content} placeholder="要记住的内容"
                  onInput={(event) => set("content", event.currentTarget.value)} />
        <div class="memory-row">
          <input type="text" aria-label="类型" value={typeLabels[draft.type] ?? draft.type} placeholder="类型"
                 onInput={(event) => set("type", storedValue(typeLabels, event.currentTarget.value))} />
          <input type="text" aria-label="标签" value={draft.tags} placeholder="标签，用逗号分隔"
                 onInput={(event) => set("tags", event.currentTarget.value)} />
          <input type="text" aria-label="范围" value={scopeLabels[draft.scope] ?? draft.scope} placeholder="范围"
                 onInput={(event) => set("scope", storedValue(scopeLabels, event.currentTarget.value))} />
        </div>
        <div class="memory-row">
          <button type="submit" class="memory-primary" disabled={busy || draft.content.trim() === ""}>
            {editing ? "保存修改" : "添加"}
          </button>
          {editing && <button type="button" onClick={onDone}>取消编辑</button>}
        </div>
      </form>
      <NoticeLine state={state} section="form" />
    </section>
  );
}

// Why a memory matched, and how the last maintenance pass ended, in the
// window's words; the back end's own texts stay as stored.
const reasonLabels: Record<string, string> = {
  bm25: "关键词", content: "内容", type: "类型", tags: "标签", recent: "最近更新",
};
const reasonLabel = (reason: string) => reasonLabels[reason] ?? reason;
const summaryLabels: Record<string, string> = {
  "Zarvo memory maintenance has not run yet.": "尚未整理过",
  "Memory maintenance has not run yet.": "尚未整理过",
  "Memory maintenance completed.": "整理完成",
  "Memory maintenance skipped; no pending memory changes.": "没有待整理的记忆变更，已跳过",
};
const summaryLabel = (summary: string) => summaryLabels[summary] ?? summary;

function MemoryItem({ state, memory, onEdit }: { state: MemoryState; memory: Memory; onEdit: (m: Memory) => void }) {
  const [confirming, setConfirming] = useState<"archive" | "delete" | null>(null);
  const archived = memory.status === "archived";
  return (
    <li class="memory-item" data-memory-id={memory.id}>
      <div class="memory-content">{shownContent(memory) || "（空）"}</div>
      <div class="memory-meta">
        <span class="memory-type" data-type={memory.type}>{typeLabels[memory.type] ?? memory.type}</span>
        {shownTags(memory).map((tag) => <span key={tag} class="memory-tag">{tag}</span>)}
        <span data-scope={memory.scope}>范围 {scopeLabels[memory.scope] ?? memory.scope}</span>
        <span class="memory-time">{archived ? `归档于 ${formatTime(memory.archivedAt)}` : `更新于 ${formatTime(memory.updatedAt)}`}</span>
        {archived && memory.archiveReason && <span>原因 {memory.archiveReason}</span>}
        {memory.score !== null && <span class="memory-score">得分 {memory.score.toFixed(2)}</span>}
        {memory.reasons.length > 0 && <span class="memory-reasons">匹配 {memory.reasons.map(reasonLabel).join("、")}</span>}
      </div>
      <div class="memory-actions">
        <button type="button" onClick={() => onEdit(memory)}>编辑</button>
        <button type="button" onClick={() => void loadHistory(memory.id)}>历史</button>
        {!archived && confirming === null && (
          <>
            <button type="button" onClick={() => setConfirming("archive")}>归档</button>
            <button type="button" onClick={() => setConfirming("delete")}>删除</button>
          </>
        )}
        {confirming !== null && (
          <span class="memory-confirm">
            {confirming === "archive" ? "确定归档这条记忆？" : "确定删除这条记忆？删除后它会移到已归档。"}
            <button type="button" class="memory-danger"
                    disabled={state.busy[`${confirming}:${memory.id}`] === true}
                    onClick={async () => {
                      if (confirming === "archive") await archiveMemory(memory.id);
                      else await deleteMemory(memory.id);
                      setConfirming(null);
                    }}>
              {confirming === "archive" ? "确定归档" : "确定删除"}
            </button>
            <button type="button" onClick={() => setConfirming(null)}>取消</button>
          </span>
        )}
      </div>
    </li>
  );
}

function MemoryList({ state, memories, empty, onEdit }: {
  state: MemoryState; memories: Memory[]; empty: string; onEdit: (m: Memory) => void;
}) {
  if (memories.length === 0) return <p class="muted">{empty}</p>;
  return (
    <ul class="memory-list">
      {memories.map((m) => <MemoryItem key={m.id} state={state} memory={m} onEdit={onEdit} />)}
    </ul>
  );
}

function SearchBox({ state }: { state: MemoryState }) {
  const [draft, setDraft] = useState(state.query);
  return (
    <form class="memory-search" onSubmit={(event) => { event.preventDefault(); void search(draft); }}>
      <input type="search" aria-label="搜索记忆" value={draft} placeholder="搜索记忆"
             onInput={(event) => setDraft(event.currentTarget.value)} />
      <button type="submit" disabled={state.busy.search === true}>搜索</button>
      {state.results !== null && (
        <button type="button" onClick={() => { setDraft(""); void search(""); }}>清除</button>
      )}
    </form>
  );
}

function History({ state }: { state: MemoryState }) {
  // A change is worded as its memory is in the list.
  const tagsOf = (memoryId: string) =>
    [...state.active, ...state.archived].find((memory) => memory.id === memoryId)?.tags ?? [];
  return (
    <section class="memory-history">
      <h3>变更历史{state.historyOf ? "（单条记忆）" : ""}</h3>
      {state.historyOf && <button type="button" onClick={() => void loadHistory(null)}>查看全部历史</button>}
      {state.history.length === 0 ? <p class="muted">暂无历史</p> : (
        <ul>
          {state.history.slice(0, 100).map((e, i) => (
            <li key={`${e.id}-${i}`} class="memory-history-entry">
              <span class="memory-history-action">{actionLabels[e.action] ?? e.action}</span>
              <span>{formatTime(e.timestamp)}</span>
              <span class="memory-history-content">{shownText(e.content, tagsOf(e.memoryId))}</span>
              {e.reason && <span class="muted">（{e.reason}）</span>}
            </li>
          ))}
        </ul>
      )}
      <NoticeLine state={state} section="history" />
    </section>
  );
}

function IndexStatus({ state }: { state: MemoryState }) {
  const index = state.index;
  const matches = index.fingerprintMatches === true;
  return (
    <section class="memory-index">
      <h3>全文索引</h3>
      <p class="memory-index-state">
        已索引 {String(index.indexedCount ?? 0)} 条 / 共 {String(index.memoryCount ?? 0)} 条记忆，
        {matches ? "索引是最新的" : "索引需要更新"}
      </p>
      <button type="button" disabled={state.busy.rebuild === true} onClick={() => void rebuildIndex()}>重建索引</button>
      <NoticeLine state={state} section="index" />
    </section>
  );
}

function Maintenance({ state }: { state: MemoryState }) {
  const m = state.maintenance;
  const running = state.busy["maintenance-run"] === true;
  const time = (value: unknown) => formatTime(typeof value === "number" ? value : 0);
  return (
    <section class="memory-maintenance">
      <h3>后台整理</h3>
      <dl>
        <dt>待整理</dt><dd class="memory-pending">{String(m.pendingMutations ?? 0)} 条</dd>
        <dt>上次整理</dt><dd>{time(m.lastRunAt)}</dd>
        <dt>结果</dt><dd class="memory-summary">{typeof m.lastSummary === "string" ? summaryLabel(m.lastSummary) : "—"}</dd>
        <dt>下次整理</dt><dd>{time(m.nextScheduledAt)}</dd>
      </dl>
      <button type="button" class="memory-primary" disabled={running} onClick={() => void runMaintenance()}>
        {running ? "整理中…" : "立即整理"}
      </button>
      <NoticeLine state={state} section="maintenance" />
    </section>
  );
}

function MemoryView() {
  const state = useLiveStore(memoryStore);
  const [editing, setEditing] = useState<Memory | null>(null);
  const [tab, setTab] = useState<"active" | "archived">("active");
  return (
    <div class="memory">
      <div class="memory-main">
        <SearchBox state={state} />
        <NoticeLine state={state} section="search" />
        {state.results !== null ? (
          <section class="memory-results">
            <h3>搜索结果（{state.results.length}）</h3>
            <MemoryList state={state} memories={state.results} empty="没有找到相关记忆" onEdit={setEditing} />
          </section>
        ) : (
          <section>
            <div class="memory-tabs">
              <button type="button" class={tab === "active" ? "active" : ""} onClick={() => setTab("active")}>
                记忆（{state.active.length}）
              </button>
              <button type="button" class={tab === "archived" ? "active" : ""} onClick={() => setTab("archived")}>
                已归档（{state.archived.length}）
              </button>
            </div>
            <MemoryList state={state} memories={tab === "active" ? state.active : state.archived}
                        empty={tab === "active" ? "还没有记忆" : "没有已归档的记忆"} onEdit={setEditing} />
          </section>
        )}
        <NoticeLine state={state} section="list" />
      </div>
      <aside class="memory-side">
        <MemoryForm key={editing ? editing.id : "new"} state={state} editing={editing} onDone={() => setEditing(null)} />
        <Maintenance state={state} />
        <IndexStatus state={state} />
        <History state={state} />
      </aside>
    </div>
  );
}

// Mounts the view into `root`; the answer unmounts it again.
export function renderMemory(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<MemoryView />, root);
  void openMemories();
  return () => render(null, root);
}
