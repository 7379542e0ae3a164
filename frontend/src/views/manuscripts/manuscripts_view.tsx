// The Manuscripts view ("稿件"): the manuscripts tree (folders, Markdown
// files, packages with their draft type and status, the summary as a
// tooltip) with new file, folder and package, rename, move, delete after a
// confirmation and upgrade to a package; the editor with save (button and
// Ctrl+S), a mark for unsaved text, a warning before leaving it, the
// conflict dialog for a file changed on disk and the banner of the agent's
// proposal with its line diff; for a package the tabs 文本, 脚本, 时间线,
// 素材 and 发布, and for a post package 图文 (`richpost_tab.tsx`); under the
// text, 发布到公众号草稿 (`wechat_draft.tsx`). Where "manuscripts" is a link,
// where it leads and 信任这个链接 (`workspace/folder_link_offer.tsx`). The
// tree's width is the saved layout. Text is shown as text.
import { render } from "preact";
import { useState } from "preact/hooks";
import { members, textOf } from "../channel_call";
import { useLiveStore } from "../live_store";
import { lineDiff } from "./line_diff";
import {
  afterFolderLinkTrusted, confirmScript, copyMine, createFile, createFolder, createPackage, decideProposal, deleteEntry, editDraft, isDirty,
  loadLayout, manuscriptsStore, moveEntry, openManuscript, readVariant, refreshTree, reloadFromDisk, renameEntry,
  saveDraft, saveTreeWidth, saveVariant, setTab, updateScript, upgradeEntry, type ManuscriptsState, type Tab,
  type TreeNode,
} from "./manuscripts_store";
import { FolderLinkOffer } from "../workspace/folder_link_offer";
import { RichpostTab } from "./richpost_tab";
import { WechatDraftForm } from "./wechat_draft";
import "./manuscripts.css";

function Notice({ state, section }: { state: ManuscriptsState; section: string }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`manuscripts-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

// A manuscript's kind and state as the tree shows them.
const draftTypeWords: Record<string, string> = {
  richpost: "图文", longform: "长文", video: "视频", script: "脚本", unknown: "文稿",
};
const draftStatusWords: Record<string, string> = {
  writing: "写作中", draft: "草稿", review: "待审阅", ready: "可发布", published: "已发布", archived: "已归档",
};

type Action = { kind: "rename" | "move" | "delete" | "upgrade"; node: TreeNode } | null;

function Row({ node, depth, onOpen, onAction }: { node: TreeNode; depth: number; onOpen: (n: TreeNode) => void; onAction: (a: Action) => void }) {
  const isPackage = !node.isDirectory && !node.name.endsWith(".md");
  return (
    <li>
      <div class={`manuscript-row ${node.isDirectory ? "folder" : isPackage ? "package" : "file"}`} data-path={node.path} style={{ paddingLeft: `${depth * 14}px` }}>
        {node.isDirectory
          ? <span class="manuscript-name">📁 {node.name}</span>
          : <button type="button" class="manuscript-open" title={node.summary} onClick={() => onOpen(node)}>{node.title || node.name}</button>}
        {!node.isDirectory && (
          <span class="manuscript-meta" data-draft-type={node.draftType}>
            {draftTypeWords[node.draftType] ?? node.draftType}{node.status ? ` · ${draftStatusWords[node.status] ?? node.status}` : ""}
          </span>
        )}
        <span class="manuscript-actions">
          <button type="button" onClick={() => onAction({ kind: "rename", node })}>重命名</button>
          <button type="button" onClick={() => onAction({ kind: "move", node })}>移动</button>
          {!node.isDirectory && !isPackage && <button type="button" onClick={() => onAction({ kind: "upgrade", node })}>升级</button>}
          <button type="button" onClick={() => onAction({ kind: "delete", node })}>删除</button>
        </span>
      </div>
      {node.isDirectory && node.children.length > 0 && (
        <ul>{node.children.map((c) => <Row key={c.path} node={c} depth={depth + 1} onOpen={onOpen} onAction={onAction} />)}</ul>
      )}
    </li>
  );
}

function ActionForm({ action, onDone }: { action: NonNullable<Action>; onDone: () => void }) {
  const [value, setValue] = useState(action.kind === "upgrade" ? "article" : "");
  const { node } = action;
  const submit = async (event: Event) => {
    event.preventDefault();
    if (action.kind === "rename") await renameEntry(node.path, value);
    if (action.kind === "move") await moveEntry(node.path, value);
    if (action.kind === "upgrade") await upgradeEntry(node.path, value);
    if (action.kind === "delete") await deleteEntry(node.path);
    onDone();
  };
  return (
    <form class="manuscript-action" onSubmit={submit}>
      <span>{node.path}</span>
      {action.kind === "rename" && <input aria-label="新名称" value={value} onInput={(e) => setValue(e.currentTarget.value)} />}
      {action.kind === "move" && <input aria-label="目标文件夹" value={value} placeholder="留空为根目录" onInput={(e) => setValue(e.currentTarget.value)} />}
      {action.kind === "upgrade" && (
        <select aria-label="稿件包类型" value={value} onChange={(e) => setValue(e.currentTarget.value)}>
          <option value="article">长文</option>
          <option value="post">图文</option>
        </select>
      )}
      {action.kind === "delete" && <span>确定删除？此操作无法撤销。</span>}
      <button type="submit">{action.kind === "delete" ? "确认删除" : "确定"}</button>
      <button type="button" onClick={onDone}>取消</button>
    </form>
  );
}

function Tree({ state, onOpen }: { state: ManuscriptsState; onOpen: (n: TreeNode) => void }) {
  const [name, setName] = useState("");
  const [parent, setParent] = useState("");
  const [kind, setKind] = useState("post");
  const [action, setAction] = useState<Action>(null);
  return (
    <aside class="manuscripts-tree" style={{ width: `${state.treeWidth}px` }}>
      <div class="manuscripts-create">
        <input aria-label="所在文件夹" value={parent} placeholder="所在文件夹（可空）" onInput={(e) => setParent(e.currentTarget.value)} />
        <input aria-label="名称" value={name} placeholder="名称" onInput={(e) => setName(e.currentTarget.value)} />
        <button type="button" onClick={() => void createFile(parent, name || "Untitled.md")}>新建文件</button>
        <button type="button" onClick={() => void createFolder(parent, name || "New Folder")}>新建文件夹</button>
        <select aria-label="稿件包类型" value={kind} onChange={(e) => setKind(e.currentTarget.value)}>
          <option value="post">图文</option>
          <option value="article">长文</option>
        </select>
        <button type="button" onClick={() => void createPackage(parent, name || "Untitled", kind)}>新建稿件包</button>
      </div>
      <label class="manuscripts-width">目录宽度
        <input type="range" aria-label="目录宽度" min={180} max={480} value={state.treeWidth}
               onChange={(e) => void saveTreeWidth(Number(e.currentTarget.value))} />
      </label>
      <FolderLinkOffer folder="manuscripts" refusal={state.notices.tree?.error ? state.notices.tree.text : ""}
                       onTrusted={() => void afterFolderLinkTrusted()}>
        <Notice state={state} section="tree" />
      </FolderLinkOffer>
      {action && <ActionForm action={action} onDone={() => setAction(null)} />}
      {state.nodes.length === 0 ? <p class="muted">还没有稿件</p>
        : <ul class="manuscripts-list">{state.nodes.map((n) => <Row key={n.path} node={n} depth={0} onOpen={onOpen} onAction={setAction} />)}</ul>}
    </aside>
  );
}

function ProposalBanner({ state }: { state: ManuscriptsState }) {
  const open = state.open;
  if (!state.proposal || !open) return null;
  return (
    <section class="manuscript-proposal">
      <strong>助手提出了改稿</strong>
      <pre class="manuscript-diff">
        {lineDiff(open.loaded, state.proposal.proposedContent).map((line, i) => (
          <div key={i} class={`diff-${line.kind}`}>{line.kind === "added" ? "+ " : line.kind === "removed" ? "- " : "  "}{line.text}</div>
        ))}
      </pre>
      <button type="button" onClick={() => void decideProposal(true)}>采纳</button>
      <button type="button" onClick={() => void decideProposal(false)}>拒绝</button>
    </section>
  );
}

function ConflictDialog() {
  return (
    <section class="manuscript-conflict" role="alertdialog">
      <p>文件已在磁盘上被修改。</p>
      <button type="button" onClick={() => void saveDraft(true)}>保留我的并覆盖</button>
      <button type="button" onClick={() => void reloadFromDisk()}>从磁盘重新载入</button>
      <button type="button" onClick={() => void copyMine()}>另存我的副本</button>
    </section>
  );
}

function ScriptTab({ state }: { state: ManuscriptsState }) {
  const open = state.open!;
  const [body, setBody] = useState(open.script.body);
  return (
    <div class="manuscript-script">
      <p>审批状态：<span class="script-status">{open.script.status}</span></p>
      <textarea aria-label="脚本内容" rows={10} value={body} onInput={(e) => setBody(e.currentTarget.value)} />
      <button type="button" onClick={() => void updateScript(body)}>更新脚本</button>
      <button type="button" onClick={() => void confirmScript()}>确认脚本</button>
      <Notice state={state} section="script" />
    </div>
  );
}

function TimelineTab({ state }: { state: ManuscriptsState }) {
  const summary = members(state.open?.packageState?.timelineSummary);
  const clips = Array.isArray(summary.clips) ? summary.clips.map(members) : [];
  if (clips.length === 0) return <p class="muted">时间线上还没有片段</p>;
  return (
    <table class="manuscript-clips">
      <thead><tr><th>轨道</th><th>名称</th><th>起止</th><th>启用</th></tr></thead>
      <tbody>
        {clips.map((c, i) => (
          <tr key={i} class="manuscript-clip">
            <td>{textOf(c.track)}</td><td>{textOf(c.name) || textOf(c.clipId)}</td>
            <td>{String(c.startMs)}–{String(c.endMs)} ms</td><td>{c.enabled === false ? "否" : "是"}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function AssetsTab({ state }: { state: ManuscriptsState }) {
  const items = members(state.open?.packageState?.assets).items;
  const assets = Array.isArray(items) ? items.map(members) : [];
  if (assets.length === 0) return <p class="muted">还没有素材</p>;
  return (
    <ul class="manuscript-assets">
      {assets.map((a, i) => <li key={i}>{textOf(a.title) || textOf(a.assetId) || textOf(a.id)} <span class="muted">{textOf(a.absolutePath) || textOf(a.mediaPath) || textOf(a.relativePath)}</span></li>)}
    </ul>
  );
}

function PublishTab({ state }: { state: ManuscriptsState }) {
  const [platform, setPlatform] = useState("");
  const [content, setContent] = useState("");
  const targets = members(state.open?.packageState?.bindings).targets;
  const list = Array.isArray(targets) ? targets.map(members) : [];
  return (
    <div class="manuscript-publish">
      <ul>{list.map((t, i) => <li key={i}>{textOf(t.platform)} · {textOf(t.status)} · {textOf(t.variantPath)}</li>)}</ul>
      <input aria-label="平台" value={platform} placeholder="平台" onInput={(e) => setPlatform(e.currentTarget.value)} />
      <button type="button" onClick={async () => { const text = await readVariant(platform); if (text !== null) setContent(text); }}>读取版本</button>
      <textarea aria-label="平台版本" rows={8} value={content} onInput={(e) => setContent(e.currentTarget.value)} />
      <button type="button" onClick={() => void saveVariant(platform, content)}>保存版本</button>
      <Notice state={state} section="publish" />
    </div>
  );
}

const tabs: Array<[Tab, string]> = [["text", "文本"], ["script", "脚本"], ["timeline", "时间线"], ["assets", "素材"], ["publish", "发布"]];
const postTabs: Array<[Tab, string]> = [["text", "文本"], ["richpost", "图文"], ...tabs.slice(1)];
const isPostPackage = (packageState: Record<string, unknown> | null) => Array.isArray(packageState?.richpostThemeCatalog);

function Editor({ state }: { state: ManuscriptsState }) {
  const open = state.open;
  if (!open) return <section class="manuscripts-editor"><p class="muted">从左侧打开一篇稿件</p><Notice state={state} section="editor" /></section>;
  const dirty = isDirty(state);
  const onKey = (event: KeyboardEvent) => {
    if ((event.ctrlKey || event.metaKey) && event.key === "s") {
      event.preventDefault();
      void saveDraft();
    }
  };
  return (
    <section class="manuscripts-editor" onKeyDown={onKey}>
      <header>
        <span class="manuscript-path">{open.path}</span>
        {dirty && <span class="manuscript-dirty">● 未保存</span>}
        <button type="button" disabled={!!state.busy.save} onClick={() => void saveDraft()}>保存</button>
      </header>
      <ProposalBanner state={state} />
      {state.conflict && <ConflictDialog />}
      <Notice state={state} section="editor" />
      {open.isPackage && (
        <nav class="manuscript-tabs">
          {(isPostPackage(open.packageState) ? postTabs : tabs).map(([id, label]) => <button type="button" key={id} class={state.tab === id ? "active" : ""} onClick={() => setTab(id)}>{label}</button>)}
        </nav>
      )}
      {(!open.isPackage || state.tab === "text") && (
        <textarea aria-label="稿件内容" class="manuscript-text" value={open.draft} onInput={(e) => editDraft(e.currentTarget.value)} />
      )}
      {(!open.isPackage || state.tab === "text") && <WechatDraftForm key={open.path} path={open.path} content={open.draft} />}
      {open.isPackage && state.tab === "richpost" && isPostPackage(open.packageState) && <RichpostTab manuscripts={state} />}
      {open.isPackage && state.tab === "script" && <ScriptTab key={open.path} state={state} />}
      {open.isPackage && state.tab === "timeline" && <TimelineTab state={state} />}
      {open.isPackage && state.tab === "assets" && <AssetsTab state={state} />}
      {open.isPackage && state.tab === "publish" && <PublishTab key={open.path} state={state} />}
    </section>
  );
}

function ManuscriptsView() {
  const state = useLiveStore(manuscriptsStore);
  const [leaving, setLeaving] = useState<TreeNode | null>(null);
  const onOpen = (node: TreeNode) => {
    if (isDirty(manuscriptsStore.get())) setLeaving(node);
    else void openManuscript(node);
  };
  return (
    <div class="manuscripts-view">
      <Tree state={state} onOpen={onOpen} />
      <div class="manuscripts-main">
        {leaving && (
          <section class="manuscript-leave" role="alertdialog">
            <p>当前稿件有未保存的修改，离开将丢失这些修改。</p>
            <button type="button" onClick={() => { const next = leaving; setLeaving(null); void openManuscript(next); }}>放弃修改并打开</button>
            <button type="button" onClick={() => setLeaving(null)}>继续编辑</button>
          </section>
        )}
        <Editor state={state} />
      </div>
    </div>
  );
}

export function renderManuscripts(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<ManuscriptsView />, root);
  void loadLayout();
  void refreshTree();
  return () => render(null, root);
}
