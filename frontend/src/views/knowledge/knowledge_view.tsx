// The knowledge view ("知识库") in tabs. 目录 and 搜索 are the catalog and
// the search (catalog_tabs.tsx). 笔记: a form that imports a typed note,
// link or excerpt, the answer (new, updated or a duplicate and what matched
// it), and the notes imported in this run with their transcription state, a
// transcription button and a confirmed deletion. 视频, 文档源, 图片 and
// 导入状态 are the library tabs (library_tabs.tsx); 索引 is the index status
// bar and the file index dashboard (index_section.tsx). Where "knowledge"
// is a link, it says so above the tabs as the view opens, with 信任这个链接
// (`workspace/folder_link_offer.tsx`). Everything is shown as text.
import { render } from "preact";
import { useState } from "preact/hooks";
import { useLiveStore } from "../live_store";
import { contentToolsMissingText, contentToolsStore, readContentTools } from "../content_tools";
import {
  deleteNote, entryKinds, followKnowledgeEvents, importEntry, knowledgeStore, transcribeNote,
  type ImportDraft, type ImportedNote, type KnowledgeState,
} from "./knowledge_store";
import { CatalogTab, SearchTab } from "./catalog_tabs";
import { followCatalogEvents } from "./catalog_store";
import { ImagesTab, SourcesTab, StatusTab, VideosTab } from "./library_tabs";
import { followLibraryEvents } from "./library_tabs_store";
import { IndexTab } from "./index_section";
import { followIndexEvents } from "./index_store";
import { FolderLinkOffer } from "../workspace/folder_link_offer";
import "./knowledge.css";

const emptyDraft: ImportDraft = { kind: "text-note", title: "", text: "", link: "", author: "", tags: "", transcript: "" };

const outcomeLabels: Record<string, string> = { new: "新笔记", updated: "已更新", duplicate: "重复" };
const transcriptionLabels: Record<string, string> = {
  processing: "转写中", completed: "已转写", failed: "转写失败",
};

function ImportForm({ state }: { state: KnowledgeState }) {
  const [draft, setDraft] = useState<ImportDraft>(emptyDraft);
  const field = (key: keyof ImportDraft) => (event: { currentTarget: { value: string } }) => {
    const value = event.currentTarget.value;
    setDraft((current) => ({ ...current, [key]: value }));
  };
  return (
    <section class="knowledge-import">
      <h3>导入内容</h3>
      <form onSubmit={(event) => { event.preventDefault(); void importEntry(draft); }}>
        <div class="knowledge-row">
          <select aria-label="类型" value={draft.kind} onChange={field("kind")}>
            {entryKinds.map((kind) => <option key={kind.id} value={kind.id}>{kind.label}</option>)}
          </select>
          <input type="text" aria-label="标题" placeholder="标题" value={draft.title} onInput={field("title")} />
        </div>
        <textarea aria-label="正文" placeholder="正文" rows={5} value={draft.text} onInput={field("text")} />
        <div class="knowledge-row">
          <input type="url" aria-label="链接" placeholder="原文链接（可选）" value={draft.link} onInput={field("link")} />
          <input type="text" aria-label="作者" placeholder="作者（可选）" value={draft.author} onInput={field("author")} />
        </div>
        <input type="text" aria-label="标签" placeholder="标签，用逗号分隔（可选）" value={draft.tags} onInput={field("tags")} />
        <textarea aria-label="转写文本" placeholder="已有的转写文本（可选）" rows={2} value={draft.transcript}
                  onInput={field("transcript")} />
        <button type="submit" class="knowledge-primary" disabled={state.busy.import === true}>导入</button>
      </form>
      {state.lastAnswer && (
        <p class={`knowledge-answer ${state.lastAnswer.error ? "error" : "muted"}`}>{state.lastAnswer.text}</p>
      )}
    </section>
  );
}

function ImportedRow({ note, state }: { note: ImportedNote; state: KnowledgeState }) {
  const [confirming, setConfirming] = useState(false);
  const notice = state.notices[note.id];
  return (
    <li class={`knowledge-note ${note.deleted ? "deleted" : ""}`} data-note-id={note.id}>
      <div class="knowledge-note-head">
        <span class="knowledge-note-title">{note.title}</span>
        <span class={`knowledge-outcome ${note.outcome}`}>{outcomeLabels[note.outcome] ?? note.outcome}</span>
        {note.matchedBy && <span class="muted knowledge-matched">匹配：{note.matchedBy}</span>}
      </div>
      {note.transcription && (
        <div class={`knowledge-transcription ${note.transcription}`}>
          {transcriptionLabels[note.transcription] ?? note.transcription}
          {note.transcriptionError && <span class="error">：{note.transcriptionError}</span>}
        </div>
      )}
      {!note.deleted && (
        <div class="knowledge-row">
          <button type="button" disabled={state.busy[`transcribe:${note.id}`] === true}
                  onClick={() => void transcribeNote(note.id)}>转写</button>
          <button type="button" onClick={() => setConfirming(true)}>删除</button>
        </div>
      )}
      {confirming && !note.deleted && (
        <div class="knowledge-confirm">
          <p>删除笔记“{note.title}”及其文件夹？此操作无法撤销。</p>
          <button type="button" class="danger" disabled={state.busy[`delete:${note.id}`] === true}
                  onClick={() => { setConfirming(false); void deleteNote(note.id); }}>确认删除</button>
          <button type="button" onClick={() => setConfirming(false)}>取消</button>
        </div>
      )}
      {notice && <p class={`knowledge-note-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>}
    </li>
  );
}

const tabs = [
  { id: "catalog", label: "目录" },
  { id: "notes", label: "笔记" },
  { id: "videos", label: "视频" },
  { id: "sources", label: "文档源" },
  { id: "images", label: "图片" },
  { id: "search", label: "搜索" },
  { id: "status", label: "导入状态" },
  { id: "index", label: "索引" },
];

let lastTab = "catalog";

function KnowledgeView() {
  const [tab, setTab] = useState(lastTab);
  const tools = useLiveStore(contentToolsStore);
  const choose = (id: string) => { lastTab = id; setTab(id); };
  // Once a link at the knowledge folder is trusted, the open tab reads again through it.
  const [round, setRound] = useState(0);
  return (
    <div class="knowledge">
      <h2>知识库</h2>
      {/* A PDF's text is read by a tool bubblewrap confines: said once, above the tabs. */}
      {tools.available === false && <p class="content-tools-missing">{contentToolsMissingText("PDF 的文字无法读取")}</p>}
      <FolderLinkOffer folder="knowledge" watch refusal="" onTrusted={() => setRound((n) => n + 1)} />
      <div class="knowledge-tabs" role="tablist">
        {tabs.map((entry) => (
          <button key={entry.id} type="button" role="tab" aria-selected={tab === entry.id}
                  class={tab === entry.id ? "active" : ""} onClick={() => choose(entry.id)}>{entry.label}</button>
        ))}
      </div>
      <div key={round} class="knowledge-tab-body">
        {tab === "catalog" && <CatalogTab />}
        {tab === "notes" && <NotesTab />}
        {tab === "videos" && <VideosTab />}
        {tab === "sources" && <SourcesTab />}
        {tab === "images" && <ImagesTab />}
        {tab === "search" && <SearchTab />}
        {tab === "status" && <StatusTab />}
        {tab === "index" && <IndexTab />}
      </div>
    </div>
  );
}

function NotesTab() {
  const state = useLiveStore(knowledgeStore);
  return (
    <div class="knowledge-tab knowledge-notes">
      <ImportForm state={state} />
      <section class="knowledge-imports">
        <h3>本次导入</h3>
        {state.imports.length === 0
          ? <p class="muted">（还没有导入）</p>
          : <ul>{state.imports.map((note) => <ImportedRow key={note.id} note={note} state={state} />)}</ul>}
      </section>
    </div>
  );
}

// Mounts the view into `root`; the answer unmounts it again.
export function renderKnowledge(root: HTMLElement): () => void {
  root.replaceChildren();
  followKnowledgeEvents();
  followLibraryEvents();
  followCatalogEvents();
  followIndexEvents();
  readContentTools();
  render(<KnowledgeView />, root);
  return () => render(null, root);
}
