// The Media view ("媒体库"): the media library newest first with each
// asset's picture or video thumbnail, importing files chosen in the
// system's dialog, editing an asset's title, project and prompt, binding it
// to a manuscript (as its cover or a gallery image), opening and deleting
// it after a confirmation. Pictures come only through the asset scheme;
// every refusal is shown as the back end wrote it. Where "media" is a link,
// it says so at the top as the view opens, with 信任这个链接
// (`workspace/folder_link_offer.tsx`).
import { render } from "preact";
import { useState } from "preact/hooks";
import { AssetPlayer, playedKindOf } from "../../components/asset_player";
import { assetUrlOf } from "../../components/asset_url";
import { callChannel, errorText, members, textOf } from "../channel_call";
import { storedTimeText } from "../time_text";
import { liveStore, useLiveStore } from "../live_store";
import { contentToolsMissingText, contentToolsStore, readContentTools } from "../content_tools";
import { FolderLinkOffer, isFolderLinkRefusal } from "../workspace/folder_link_offer";
import "../subjects/subjects.css";

interface Asset {
  id: string;
  title: string;
  projectId: string;
  prompt: string;
  mimeType: string;
  source: string;
  createdAt: string;
  boundManuscriptPath: string;
  absolutePath: string;
  previewUrl: string;
  thumbnailUrl: string;
}

interface MediaState {
  assets: Asset[];
  notice: { text: string; error: boolean } | null;
  busy: boolean;
}

export const mediaStore = liveStore<MediaState>({ assets: [], notice: null, busy: false });

// Where an asset came from, in the person's words.
const sourceWords: Record<string, string> = {
  generated: "生成", imported: "导入", uploaded: "上传", upload: "上传", captured: "采集", capture: "采集",
  downloaded: "下载", download: "下载", manual: "手动添加",
};

function readAsset(value: unknown): Asset {
  const a = members(value);
  return {
    id: textOf(a.id), title: textOf(a.title), projectId: textOf(a.projectId), prompt: textOf(a.prompt),
    mimeType: textOf(a.mimeType), source: textOf(a.source), createdAt: textOf(a.createdAt),
    boundManuscriptPath: textOf(a.boundManuscriptPath), absolutePath: textOf(a.absolutePath),
    previewUrl: textOf(a.previewUrl), thumbnailUrl: textOf(a.thumbnailUrl),
  };
}

async function act(work: () => Promise<string | null>): Promise<boolean> {
  mediaStore.update((s) => ({ ...s, busy: true }));
  try {
    const done = await work();
    // The line tells of the last act only: one that went well replaces an
    // earlier failure, so a refusal whose cause is gone does not stay.
    mediaStore.update((s) => ({ ...s, notice: done !== null ? { text: done, error: false } : null }));
    return true;
  } catch (error) {
    mediaStore.update((s) => ({ ...s, notice: { text: errorText(error), error: true } }));
    return false;
  } finally {
    mediaStore.update((s) => ({ ...s, busy: false }));
  }
}

async function load(): Promise<null> {
  const answer = members(await callChannel("media:list"));
  const assets = Array.isArray(answer.assets) ? answer.assets.map(readAsset) : [];
  mediaStore.update((s) => ({ ...s, assets }));
  return null;
}

const refresh = () => act(load);

// What a file without a picture is, in the preview's place.
const kindWords: Record<string, string> = { audio: "音频", video: "视频" };

function picture(asset: Asset): string | null {
  if (asset.mimeType.startsWith("image/")) return assetUrlOf(asset.absolutePath || asset.previewUrl);
  return assetUrlOf(asset.thumbnailUrl);
}

function AssetItem({ asset, busy }: { asset: Asset; busy: boolean }) {
  const [editing, setEditing] = useState(false);
  const [binding, setBinding] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [title, setTitle] = useState(asset.title);
  const [projectId, setProjectId] = useState(asset.projectId);
  const [prompt, setPrompt] = useState(asset.prompt);
  const [manuscript, setManuscript] = useState(asset.boundManuscriptPath);
  const [role, setRole] = useState("cover");
  const src = picture(asset);
  const played = playedKindOf(asset.mimeType);
  const file = assetUrlOf(asset.absolutePath || asset.previewUrl);
  return (
    <li class="subjects-item media-item" data-asset-id={asset.id}>
      <div class="subjects-preview">{src ? <img src={src} alt={asset.title || asset.id} /> : <span>{kindWords[played ?? ""] ?? "文件"}</span>}</div>
      <div class="subjects-body">
        <div class="subjects-name media-title">{asset.title || asset.id}</div>
        <div class="subjects-meta">
          <span data-source={asset.source}>{sourceWords[asset.source] ?? asset.source}</span>
          <span>{storedTimeText(asset.createdAt)}</span>
          {asset.projectId && <span>项目 {asset.projectId}</span>}
          {asset.boundManuscriptPath && <span>已绑定 {asset.boundManuscriptPath}</span>}
        </div>
        {asset.prompt && <div class="subjects-description">{asset.prompt}</div>}
        {played && file && <AssetPlayer kind={played} className="media-player" src={file} />}
        {editing && (
          <form class="subjects-row" onSubmit={async (e) => {
            e.preventDefault();
            if (await act(async () => { await callChannel("media:update", { assetId: asset.id, title, projectId, prompt }); await load(); return "已保存"; }))
              setEditing(false);
          }}>
            <input type="text" aria-label="标题" value={title} onInput={(e) => setTitle(e.currentTarget.value)} />
            <input type="text" aria-label="项目" value={projectId} onInput={(e) => setProjectId(e.currentTarget.value)} />
            <input type="text" aria-label="提示词" value={prompt} onInput={(e) => setPrompt(e.currentTarget.value)} />
            <button type="submit" disabled={busy}>保存</button>
          </form>
        )}
        {binding && (
          <form class="subjects-row" onSubmit={async (e) => {
            e.preventDefault();
            if (await act(async () => { await callChannel("media:bind", { assetId: asset.id, manuscriptPath: manuscript, role }); await load(); return manuscript ? "已绑定" : "已解除绑定"; }))
              setBinding(false);
          }}>
            <input type="text" aria-label="稿件路径" value={manuscript} placeholder="稿件路径" onInput={(e) => setManuscript(e.currentTarget.value)} />
            <select aria-label="用途" value={role} onChange={(e) => setRole(e.currentTarget.value)}>
              <option value="cover">封面</option>
              <option value="image">配图</option>
            </select>
            <button type="submit" disabled={busy}>绑定</button>
          </form>
        )}
        <div class="subjects-actions">
          <button type="button" onClick={() => void act(async () => { await callChannel("media:open", { assetId: asset.id }); return "已打开"; })}>打开</button>
          <button type="button" onClick={() => setEditing(!editing)}>编辑</button>
          <button type="button" onClick={() => setBinding(!binding)}>绑定稿件</button>
          {!confirming ? <button type="button" onClick={() => setConfirming(true)}>删除</button> : (
            <span class="subjects-confirm">
              从媒体库删除“{asset.title || asset.id}”？文件会留在磁盘上。
              <button type="button" class="subjects-danger" disabled={busy}
                      onClick={() => void act(async () => { await callChannel("media:delete", { assetId: asset.id }); await load(); return "已删除"; })}>确定删除</button>
              <button type="button" onClick={() => setConfirming(false)}>取消</button>
            </span>
          )}
        </div>
      </div>
    </li>
  );
}

function MediaView() {
  const state = useLiveStore(mediaStore);
  const tools = useLiveStore(contentToolsStore);
  // A video's still is made by a tool bubblewrap confines: said once.
  const stillsMissing = tools.available === false && state.assets.some((a) => a.mimeType.startsWith("video/"));
  // A link's refusal is told once, by the offer (or as the line where the
  // link is deeper than the media folder itself).
  const linkRefusal = state.notice?.error === true && isFolderLinkRefusal(state.notice.text);
  return (
    <div class="subjects media-library">
      <div class="subjects-main">
        <FolderLinkOffer folder="media" watch refusal={linkRefusal ? state.notice!.text : ""}
                         onTrusted={() => void refresh()}>
          {linkRefusal && <p class="subjects-notice error">{state.notice!.text}</p>}
        </FolderLinkOffer>
        <div class="subjects-row">
          <button type="button" class="subjects-primary" disabled={state.busy} onClick={() => void act(async () => {
            const answer = members(await callChannel("media:import-files"));
            await load();
            return `新导入 ${String(answer.imported ?? 0)} 个，复用 ${String(answer.reused ?? 0)} 个`;
          })}>导入文件</button>
          <button type="button" onClick={() => void act(async () => { await callChannel("media:open-root"); return "已打开媒体文件夹"; })}>打开文件夹</button>
          <button type="button" onClick={() => void refresh()}>刷新</button>
        </div>
        {state.notice && !linkRefusal && <p class={`subjects-notice ${state.notice.error ? "error" : "muted"}`}>{state.notice.text}</p>}
        {stillsMissing && <p class="content-tools-missing">{contentToolsMissingText("视频无法生成预览图")}</p>}
        {state.assets.length === 0 ? <p class="muted">媒体库还是空的</p> : (
          <ul class="subjects-list">{state.assets.map((a) => <AssetItem key={a.id} asset={a} busy={state.busy} />)}</ul>
        )}
      </div>
    </div>
  );
}

export function renderMediaLibrary(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<MediaView />, root);
  readContentTools();
  void refresh();
  return () => render(null, root);
}
