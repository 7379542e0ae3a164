// The manuscripts as the Manuscripts view shows them: the tree, the open
// manuscript with its draft (kept here, so it survives a change of view),
// the text it was loaded from, a pending proposal of the agent, a package's
// state and script, and the pane layout. Refusals stay as the notice of the
// part that asked, as the back end wrote them.
import { listen } from "../../bridge";
import { callChannel, errorText, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";
import { isFolderLinkRefusal } from "../workspace/folder_link_offer";
import { sha256Hex } from "./sha256";

export interface TreeNode {
  name: string;
  path: string;
  isDirectory: boolean;
  children: TreeNode[];
  title: string;
  draftType: string;
  status: string;
  summary: string;
}
export interface Proposal { id: string; baseContent: string; proposedContent: string }
export interface OpenManuscript {
  path: string;
  isPackage: boolean;
  // The text as loaded from disk, and the draft being edited.
  loaded: string;
  draft: string;
  packageState: Record<string, unknown> | null;
  script: { body: string; status: string };
  // The package's kind ("post", "article", …) as its manifest names it; empty for a loose file.
  packageKind: string;
}
export type Tab = "text" | "richpost" | "script" | "timeline" | "assets" | "publish";

// Notices per part: "tree", "editor", "script", "publish".
export interface ManuscriptsState extends SectionState<string> {
  nodes: TreeNode[];
  open: OpenManuscript | null;
  conflict: boolean;
  proposal: Proposal | null;
  tab: Tab;
  treeWidth: number;
}

export const manuscriptsStore = liveStore<ManuscriptsState>({
  nodes: [], open: null, conflict: false, proposal: null, tab: "text", treeWidth: 260, notices: {}, busy: {},
});
const { notify, clearNotice, attempt, change } = sectionActions<string, ManuscriptsState>(manuscriptsStore);
export const changedOnDisk = "文件已在磁盘上被修改";

function readNode(value: unknown): TreeNode {
  const n = members(value);
  return {
    name: textOf(n.name), path: textOf(n.path), isDirectory: n.isDirectory === true,
    children: Array.isArray(n.children) ? n.children.map(readNode) : [],
    title: textOf(n.title), draftType: textOf(n.draftType), status: textOf(n.status), summary: textOf(n.summary),
  };
}

export const isDirty = (state: ManuscriptsState) => state.open !== null && state.open.draft !== state.open.loaded;

// A refused list shows no tree (what was listed before may no longer be
// there); a list that reads again takes a link refusal it stood beside away.
export async function refreshTree(): Promise<void> {
  const listed = await attempt("tree", "tree", async () => {
    const list = await callChannel("manuscripts:list");
    change(() => ({ nodes: Array.isArray(list) ? list.map(readNode) : [] }));
    return true;
  });
  const { tree, editor } = manuscriptsStore.get().notices;
  if (listed !== true) {
    change(() => ({ nodes: [] }));
    // The folder's refusal stands once, beside the tree.
    if (editor?.error && tree && editor.text === tree.text) clearNotice("editor");
    return;
  }
  if (tree?.error && isFolderLinkRefusal(tree.text)) clearNotice("tree");
  if (editor?.error && isFolderLinkRefusal(editor.text)) clearNotice("editor");
}

// Once the person trusted their link at "manuscripts", its refusal goes and the tree is read through it.
export async function afterFolderLinkTrusted(): Promise<void> {
  clearNotice("tree");
  await refreshTree();
}

async function treeChange(channel: string, payload: unknown, done: (reply: Record<string, unknown>) => string): Promise<boolean> {
  const ok = await attempt("tree", channel, async () => {
    const reply = members(await callChannel(channel, payload));
    notify("tree", done(reply));
    return true;
  });
  await refreshTree();
  return ok === true;
}

export const createFile = (parentPath: string, name: string) =>
  treeChange("manuscripts:create-file", { parentPath, name }, (r) => `已新建 ${textOf(r.path)}`);
export const createPackage = (parentPath: string, name: string, kind: string) =>
  treeChange("manuscripts:create-file", { parentPath, name, kind }, (r) => `已新建稿件包 ${textOf(r.path)}`);
export const createFolder = (parentPath: string, name: string) =>
  treeChange("manuscripts:create-folder", { parentPath, name }, (r) => `已新建文件夹 ${textOf(r.path)}`);
export const renameEntry = (oldPath: string, newName: string) =>
  treeChange("manuscripts:rename", { oldPath, newName }, (r) => `已重命名为 ${textOf(r.newPath)}`);
export const moveEntry = (sourcePath: string, targetDir: string) =>
  treeChange("manuscripts:move", { sourcePath, targetDir }, (r) => `已移动到 ${textOf(r.newPath)}`);
export const upgradeEntry = (sourcePath: string, targetKind: string) =>
  treeChange("manuscripts:upgrade-to-package", { sourcePath, targetKind }, (r) => `已升级为稿件包 ${textOf(r.newPath)}`);
export async function deleteEntry(path: string): Promise<void> {
  if (await treeChange("manuscripts:delete", path, () => `已删除 ${path}`)) {
    const open = manuscriptsStore.get().open;
    if (open && (open.path === path || open.path.startsWith(`${path}/`))) change(() => ({ open: null, proposal: null }));
  }
}

async function loadProposal(path: string): Promise<void> {
  const reply = members(await callChannel("manuscripts:get-write-proposal", { filePath: path }));
  const p = reply.proposal ? members(reply.proposal) : null;
  change(() => ({
    proposal: p ? { id: textOf(p.id), baseContent: textOf(p.baseContent), proposedContent: textOf(p.proposedContent) } : null,
  }));
}

async function loadPackage(path: string): Promise<Pick<OpenManuscript, "packageState" | "script">> {
  const state = members(await callChannel("manuscripts:get-package-state", path));
  const script = members(members(await callChannel("manuscripts:get-package-script-state", { filePath: path })).script);
  return {
    packageState: members(state.state),
    script: { body: textOf(script.body), status: textOf(members(script.approval).status) },
  };
}

export async function openManuscript(node: TreeNode): Promise<void> {
  await attempt("editor", "open", async () => {
    const read = members(await callChannel("manuscripts:read", node.path));
    const text = textOf(read.content);
    const isPackage = !node.isDirectory && !node.name.endsWith(".md");
    const extra = isPackage ? await loadPackage(node.path) : { packageState: null, script: { body: "", status: "" } };
    const packageKind = isPackage ? textOf(members(read.metadata).packageKind) : "";
    change(() => ({
      open: { path: node.path, isPackage, loaded: text, draft: text, packageKind, ...extra }, conflict: false, tab: "text",
    }));
    // What the editor said of the file open before does not hold for this one.
    clearNotice("editor");
    await loadProposal(node.path);
  });
}

// An edit after a save makes the save's "已保存" untrue: it goes.
export function editDraft(draft: string): void {
  const notice = manuscriptsStore.get().notices.editor;
  change((s) => ({ open: s.open ? { ...s.open, draft } : null }));
  if (notice && !notice.error && isDirty(manuscriptsStore.get())) clearNotice("editor");
}

// Saves the draft (with `metadata` for the package, a theme's id say).
// Unless `overwrite`, the save names the text it started from, and a file
// changed on disk since opens the conflict dialog. True once saved.
export async function saveDraft(overwrite = false, metadata?: Record<string, unknown>): Promise<boolean> {
  const open = manuscriptsStore.get().open;
  if (!open) return false;
  const saved = await attempt("editor", "save", async () => {
    const payload: Record<string, unknown> = { path: open.path, content: open.draft };
    if (metadata) payload.metadata = metadata;
    if (!overwrite) payload.baseSha256 = sha256Hex(open.loaded);
    try {
      const reply = members(await callChannel("manuscripts:save", payload));
      const saved = textOf(reply.content);
      const newPath = textOf(reply.newPath) || open.path;
      change((s) => ({
        conflict: false,
        open: s.open ? {
          ...s.open, path: newPath, loaded: saved, draft: s.open.draft === open.draft ? saved : s.open.draft,
          packageState: reply.state ? members(reply.state) : s.open.packageState,
        } : null,
      }));
      notify("editor", newPath === open.path ? "已保存" : `已保存为 ${newPath}`);
      await refreshTree();
      return true;
    } catch (error) {
      if (errorText(error) === changedOnDisk) {
        // Nothing was saved: an earlier save's notice must not stand beside the dialog.
        change(() => ({ conflict: true }));
        clearNotice("editor");
        return false;
      }
      throw error;
    }
  });
  return saved === true;
}

// A package state a channel answered replaces the open package's.
export const setPackageState = (packageState: Record<string, unknown>) =>
  change((s) => ({ open: s.open ? { ...s.open, packageState } : null }));

export async function reloadFromDisk(): Promise<void> {
  const open = manuscriptsStore.get().open;
  if (!open) return;
  await attempt("editor", "reload", async () => {
    const text = textOf(members(await callChannel("manuscripts:read", open.path)).content);
    change((s) => ({ conflict: false, open: s.open ? { ...s.open, loaded: text, draft: text } : null }));
    notify("editor", "已从磁盘重新载入");
  });
}

// Keeps the draft as a new manuscript beside the original: a package, as the
// tree keeps its manuscripts (a loose Markdown file would be taken for an
// earlier product's and upgraded at the next start), of the original's kind
// ("article" stays an article; a post, a loose file or any other package
// becomes a post).
export async function copyMine(): Promise<void> {
  const open = manuscriptsStore.get().open;
  if (!open) return;
  const slash = open.path.lastIndexOf("/");
  const parentPath = slash < 0 ? "" : open.path.slice(0, slash);
  const base = (slash < 0 ? open.path : open.path.slice(slash + 1)).replace(/\.md$/i, "");
  const kind = open.packageKind === "article" ? "article" : "post";
  await attempt("editor", "copy", async () => {
    const reply = members(await callChannel("manuscripts:create-file", {
      parentPath, name: `${base}-副本`, kind, title: `${base}-副本`, content: open.draft,
    }));
    change(() => ({ conflict: false }));
    notify("editor", `已另存为 ${textOf(reply.path)}`);
    await refreshTree();
  });
}

export async function decideProposal(accept: boolean): Promise<void> {
  const open = manuscriptsStore.get().open;
  if (!open) return;
  await attempt("editor", accept ? "accept" : "reject", async () => {
    if (accept) {
      const reply = members(await callChannel("manuscripts:accept-write-proposal", { filePath: open.path }));
      const saved = textOf(reply.content);
      const newPath = textOf(reply.newPath) || open.path;
      change((s) => ({ proposal: null, open: s.open ? { ...s.open, path: newPath, loaded: saved, draft: saved } : null }));
      notify("editor", "已采纳改稿");
      await refreshTree();
    } else {
      await callChannel("manuscripts:reject-write-proposal", { filePath: open.path });
      change(() => ({ proposal: null }));
      notify("editor", "已拒绝改稿");
    }
  });
}

export async function updateScript(content: string): Promise<void> {
  const open = manuscriptsStore.get().open;
  if (!open) return;
  await attempt("script", "update-script", async () => {
    const reply = members(await callChannel("manuscripts:update-package-script", { filePath: open.path, content }));
    const script = members(reply.script);
    change((s) => ({ open: s.open ? { ...s.open, packageState: members(reply.state), script: { body: textOf(script.body), status: textOf(members(script.approval).status) } } : null }));
    notify("script", "脚本已更新");
  });
}

export async function confirmScript(): Promise<void> {
  const open = manuscriptsStore.get().open;
  if (!open) return;
  await attempt("script", "confirm-script", async () => {
    const reply = members(await callChannel("manuscripts:confirm-package-script", { filePath: open.path }));
    change((s) => ({ open: s.open ? { ...s.open, script: { ...s.open.script, status: textOf(members(members(reply.script).approval).status) } } : null }));
    notify("script", "脚本已确认");
  });
}

export async function readVariant(platform: string): Promise<string | null> {
  const open = manuscriptsStore.get().open;
  if (!open) return null;
  return attempt("publish", "read-variant", async () =>
    textOf(members(await callChannel("manuscripts:read-post-variant", { filePath: open.path, platform })).content));
}

export async function saveVariant(platform: string, content: string): Promise<void> {
  const open = manuscriptsStore.get().open;
  if (!open) return;
  await attempt("publish", "save-variant", async () => {
    const reply = members(await callChannel("manuscripts:save-post-variant", { filePath: open.path, platform, content }));
    change((s) => ({ open: s.open ? { ...s.open, packageState: members(reply.state) } : null }));
    notify("publish", `已保存 ${textOf(reply.variantPath)}`);
  });
}

export const setTab = (tab: Tab) => change(() => ({ tab }));

export async function loadLayout(): Promise<void> {
  try {
    const layout = members(await callChannel("manuscripts:get-layout"));
    if (typeof layout.treeWidth === "number") change(() => ({ treeWidth: layout.treeWidth as number }));
  } catch {
    // A layout that does not read leaves the default panes.
  }
}

export async function saveTreeWidth(treeWidth: number): Promise<void> {
  change(() => ({ treeWidth }));
  await attempt("tree", "layout", () => callChannel("manuscripts:save-layout", { treeWidth }));
}

// Proposals announced while the view is away are taken up here.
listen("manuscripts:write-proposal", (payload) => {
  const open = manuscriptsStore.get().open;
  const p = members(payload);
  if (!open || textOf(p.filePath) !== open.path) return;
  const proposal = p.proposal ? members(p.proposal) : null;
  change(() => ({
    proposal: proposal ? { id: textOf(proposal.id), baseContent: textOf(proposal.baseContent), proposedContent: textOf(proposal.proposedContent) } : null,
  }));
});
