// The knowledge view's tabs beside the notes: 视频 (save a YouTube video,
// its processing status and failure text, retry and deletion), 文档源
// (the listed sources; register a typed folder, pick one or add files,
// each source's file count and samples, why a folder is not read with the
// button that confirms it, deletion), 图片 (import by path or data URL, imported or reused) and
// 导入状态 (the import status: counts, limits, account bindings, or why it
// is not available). Everything is shown as text.
import { useEffect, useState } from "preact/hooks";
import { useLiveStore } from "../live_store";
import {
  addFiles, clearSourceNotices, confirmSource, deleteSource, deleteVideo, importImages, libraryTabsStore, pickFolder, registerFolder, reloadHealth,
  reloadSources, retrySubtitles, sourceTarget,
  saveVideo, type DocumentSource, type LibraryTabsState, type Notice, type NotRead, type SavedVideo, type SourceTarget,
} from "./library_tabs_store";
import { members, textOf } from "../channel_call";
import { mainPlatforms, platformWord, stateWord } from "../words";
import { spacesStore } from "../spaces/space_store";
import { shownSourceName } from "./source_names";

const statusLabels: Record<string, string> = {
  pending: "等待处理", processing: "处理中", completed: "已完成", failed: "失败", deleted: "已删除",
};
const sourceKindLabels: Record<string, string> = {
  "tracked-folder": "追踪文件夹", "obsidian-vault": "Obsidian Vault", "copied-file": "导入的文件",
};

function NoticeLine({ notice, name }: { notice: Notice | undefined; name: string }) {
  if (!notice || !notice.text) return null;
  return <p class={`knowledge-notice ${name} ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

function useInput(initial = ""): [string, (event: { currentTarget: { value: string } }) => void, (v: string) => void] {
  const [value, setValue] = useState(initial);
  return [value, (event) => setValue(event.currentTarget.value), setValue];
}

function VideoRow({ video, state }: { video: SavedVideo; state: LibraryTabsState }) {
  const status = state.videoStatus[video.id];
  const label = video.deleted ? "已删除" : status ? statusLabels[status.status] ?? status.status : "等待处理";
  return (
    <li class={`knowledge-video ${video.deleted ? "deleted" : ""}`} data-video-id={video.id}>
      <div class="knowledge-note-head">
        <span class="knowledge-note-title">{video.title}</span>
        <span class={`knowledge-video-status ${status?.status ?? ""}`}>{label}</span>
      </div>
      {video.url && <div class="muted knowledge-small">{video.url}</div>}
      {!video.deleted && status?.error && <div class="error knowledge-video-error">{status.error}</div>}
      {!video.deleted && (
        <div class="knowledge-row">
          <button type="button" disabled={state.busy[`video:retry:${video.id}`] === true}
                  onClick={() => void retrySubtitles(video.id)}>重试字幕</button>
          <button type="button" disabled={state.busy[`video:delete:${video.id}`] === true}
                  onClick={() => void deleteVideo(video.id)}>删除</button>
        </div>
      )}
      <NoticeLine notice={state.notices[`video:${video.id}`]} name="knowledge-video-notice" />
    </li>
  );
}

export function VideosTab() {
  const state = useLiveStore(libraryTabsStore);
  const [videoId, onId] = useInput();
  const [url, onUrl] = useInput();
  const [title, onTitle] = useInput();
  return (
    <div class="knowledge-tab knowledge-videos">
      <section>
        <h3>保存 YouTube 视频</h3>
        <form onSubmit={(event) => { event.preventDefault(); void saveVideo(videoId, url, title); }}>
          <div class="knowledge-row">
            <input type="text" aria-label="视频 ID" placeholder="视频 ID" value={videoId} onInput={onId} />
            <input type="text" aria-label="视频标题" placeholder="标题" value={title} onInput={onTitle} />
          </div>
          <input type="url" aria-label="视频地址" placeholder="https://www.youtube.com/watch?v=…" value={url} onInput={onUrl} />
          <button type="submit" class="knowledge-primary" disabled={state.busy["video:save"] === true}>保存视频</button>
        </form>
        <NoticeLine notice={state.notices["video:save"]} name="knowledge-video-answer" />
      </section>
      <section>
        <h3>本次保存的视频</h3>
        {state.videos.length === 0
          ? <p class="muted">（还没有保存视频）</p>
          : <ul class="knowledge-list">{state.videos.map((video) => <VideoRow key={video.id} video={video} state={state} />)}</ul>}
      </section>
    </div>
  );
}

// That some of a source's files were not read, and why, in short: how to
// mend it the view's one notice above the tabs says.
export function PartlyReadLine({ text }: { text: string }) {
  return text ? <p class="knowledge-partly-read">{text}</p> : null;
}

// Why a source's folder is not read, and the one button that confirms it.
// A folder whose path now leads elsewhere is confirmed only after the
// window's own dialog has shown where it leads; any other is confirmed at once.
export function NotReadLine({ id, notRead, busy, onConfirm }: {
  id: string; notRead: NotRead | null; busy: boolean; onConfirm: (id: string) => void;
}) {
  const [target, setTarget] = useState<SourceTarget | null>(null);
  const [asking, setAsking] = useState(false);
  if (!notRead) return null;
  const ask = async () => {
    setAsking(true);
    const found = await sourceTarget(id);
    setAsking(false);
    if (found?.leadsElsewhere) setTarget(found);
    else onConfirm(id);
  };
  return (
    <div class="knowledge-not-read">
      <span class="knowledge-not-read-reason">{notRead.reason}</span>
      {notRead.confirmable && !target && (
        <button type="button" disabled={busy || asking} onClick={() => void ask()}>确认读取</button>
      )}
      {target && (
        <div class="knowledge-target-dialog" role="dialog" aria-label="确认读取这个文件夹">
          <p>
            {target.leadsTo
              ? <>这个文件夹的路径现在通向：<code class="knowledge-target-path">{target.leadsTo}</code></>
              : "这个文件夹的路径现在通向的地方已不存在。"}
          </p>
          <p class="muted">确认后会读取它现在通向的这个文件夹。</p>
          <div class="knowledge-row knowledge-buttons">
            <button type="button" disabled={busy || !target.leadsTo}
                    onClick={() => { setTarget(null); onConfirm(id); }}>确认读取</button>
            <button type="button" onClick={() => setTarget(null)}>取消</button>
          </div>
        </div>
      )}
    </div>
  );
}

function SourceRow({ source, state }: { source: DocumentSource; state: LibraryTabsState }) {
  const [confirming, setConfirming] = useState(false);
  const name = shownSourceName(source.name, useLiveStore(spacesStore));
  return (
    <li class={`knowledge-source ${source.notRead ? "unread" : ""}`} data-source-id={source.id}>
      <div class="knowledge-note-head">
        <span class="knowledge-note-title knowledge-source-name">{name}</span>
        <span class="knowledge-outcome">{sourceKindLabels[source.kind] ?? source.kind}</span>
        <span class="knowledge-source-count">{source.fileCount} 个文件</span>
      </div>
      <div class="muted knowledge-small">{source.rootPath}</div>
      <NotReadLine id={source.id} notRead={source.notRead} busy={state.busy[`source:confirm:${source.id}`] === true}
                   onConfirm={(id) => void confirmSource(id)} />
      <PartlyReadLine text={source.partlyRead} />
      {source.sampleFiles.length > 0 && (
        <ul class="knowledge-samples">{source.sampleFiles.map((file) => <li key={file}>{file}</li>)}</ul>
      )}
      {!confirming && <button type="button" onClick={() => setConfirming(true)}>删除</button>}
      {confirming && (
        <div class="knowledge-confirm">
          <p>移除文档源“{name}”？追踪的文件夹本身不会被删除。</p>
          <button type="button" class="danger" disabled={state.busy[`source:delete:${source.id}`] === true}
                  onClick={() => { setConfirming(false); void deleteSource(source.id); }}>确认删除</button>
          <button type="button" onClick={() => setConfirming(false)}>取消</button>
        </div>
      )}
      <NoticeLine notice={state.notices[`source:${source.id}`]} name="knowledge-source-notice" />
    </li>
  );
}

export function SourcesTab() {
  const state = useLiveStore(libraryTabsStore);
  const [kind, onKind] = useInput("tracked-folder");
  const [root, onRoot] = useInput();
  const [name, onName] = useInput();
  const busy = state.busy["source:add"] === true;
  useEffect(() => {
    void reloadSources();
    return clearSourceNotices;
  }, []);
  return (
    <div class="knowledge-tab knowledge-sources">
      <section>
        <h3>添加文档源</h3>
        <form onSubmit={(event) => { event.preventDefault(); void registerFolder(kind, root, name); }}>
          <div class="knowledge-row">
            <select aria-label="文档源类型" value={kind} onChange={onKind}>
              <option value="tracked-folder">追踪文件夹</option>
              <option value="obsidian-vault">Obsidian Vault</option>
            </select>
            <input type="text" aria-label="文件夹路径" placeholder="/home/me/Documents/notes" value={root} onInput={onRoot} />
          </div>
          <input type="text" aria-label="文档源名称" placeholder="名称（可选）" value={name} onInput={onName} />
          <div class="knowledge-row knowledge-buttons">
            <button type="submit" class="knowledge-primary" disabled={busy}>登记文件夹</button>
            <button type="button" disabled={busy} onClick={() => void pickFolder(kind)}>选择文件夹</button>
            <button type="button" disabled={busy} onClick={() => void addFiles()}>添加文件</button>
          </div>
        </form>
        <NoticeLine notice={state.notices["source:add"]} name="knowledge-source-answer" />
      </section>
      <section>
        <h3>全部文档源</h3>
        <NoticeLine notice={state.notices["source:removed"]} name="knowledge-source-removed" />
        {state.sourcesError && <p class="error knowledge-sources-error">{state.sourcesError}</p>}
        {state.sources.length === 0
          ? <p class="muted">（还没有文档源）</p>
          : <ul class="knowledge-list">{state.sources.map((source) => <SourceRow key={source.id} source={source} state={state} />)}</ul>}
      </section>
    </div>
  );
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === "string" ? reader.result : "");
    reader.onerror = () => reject(reader.error?.message ?? "读取文件失败");
    reader.readAsDataURL(file);
  });
}

export function ImagesTab() {
  const state = useLiveStore(libraryTabsStore);
  const [sources, onSources, setSources] = useInput();
  const busy = state.busy["image:import"] === true;
  const pickFiles = async (files: FileList | null) => {
    if (!files || files.length === 0) return;
    const urls = await Promise.all(Array.from(files).map(readAsDataUrl));
    await importImages(urls);
  };
  return (
    <div class="knowledge-tab knowledge-images">
      <section>
        <h3>导入图片</h3>
        <form onSubmit={(event) => { event.preventDefault(); void importImages(sources.split("\n")).then(() => setSources("")); }}>
          <textarea aria-label="图片来源" rows={3} value={sources} onInput={onSources}
                    placeholder="每行一个：本地路径、file:// 地址、data URL 或 https 图片地址" />
          <div class="knowledge-row knowledge-buttons">
            <button type="submit" class="knowledge-primary" disabled={busy}>导入图片</button>
            <label class="knowledge-file-pick">
              选择图片文件
              <input type="file" accept="image/*" multiple disabled={busy}
                     onChange={(event) => void pickFiles(event.currentTarget.files)} />
            </label>
          </div>
        </form>
        <NoticeLine notice={state.notices["image:import"]} name="knowledge-image-answer" />
      </section>
      <section>
        <h3>本次导入的图片</h3>
        {state.images.length === 0
          ? <p class="muted">（还没有导入图片）</p>
          : (
            <ul class="knowledge-list">
              {state.images.map((image) => (
                <li key={image.id} class="knowledge-image" data-asset-id={image.id}>
                  <span class="knowledge-note-title">{image.title}</span>
                  <span class={`knowledge-outcome ${image.reused ? "duplicate" : ""}`}>{image.reused ? "已复用" : "新导入"}</span>
                  <span class="muted knowledge-small">{image.mimeType} · {image.relativePath}</span>
                </li>
              ))}
            </ul>
          )}
      </section>
    </div>
  );
}

function numberText(value: unknown): string {
  return typeof value === "number" ? String(value) : "—";
}

// A size in the largest unit it fills: "16 MB" for 16777216 bytes.
function sizeText(value: unknown): string {
  if (typeof value !== "number" || !Number.isFinite(value) || value < 0) return "—";
  const units = ["字节", "KB", "MB", "GB"];
  let size = value;
  let unit = 0;
  while (size >= 1024 && unit < units.length - 1) { size /= 1024; unit += 1; }
  const shown = Number.isInteger(size) ? String(size) : size.toFixed(1);
  return `${shown} ${units[unit]}`;
}

export function StatusTab() {
  const state = useLiveStore(libraryTabsStore);
  useEffect(() => { void reloadHealth(); }, []);
  const health = state.health;
  const counts = members(health?.counts);
  const limits = members(health?.limits);
  // The platforms in the order 平台账号 lists them.
  const rank = (platform: string) => (mainPlatforms.includes(platform) ? mainPlatforms.indexOf(platform) : mainPlatforms.length);
  const accounts = Object.values(members(health?.platformAccounts)).map(members)
    .sort((a, b) => rank(textOf(a.platform)) - rank(textOf(b.platform)));
  return (
    <div class="knowledge-tab knowledge-status">
      <div class="knowledge-row knowledge-buttons">
        <h3>导入状态</h3>
        <button type="button" disabled={state.busy.health === true} onClick={() => void reloadHealth()}>刷新</button>
      </div>
      {state.healthError && <p class="error knowledge-health-error">{state.healthError}</p>}
      {health && (
        <div class="knowledge-health">
          <p class="knowledge-health-space">
            空间：{textOf(members(health.workspace).name) || textOf(health.spaceId)}（{stateWord(textOf(health.connectionStatus))}）
          </p>
          <table>
            <tbody>
              <tr><th>笔记</th><td>{numberText(counts.entries)}</td></tr>
              <tr><th>视频</th><td>{numberText(counts.youtubeVideos)}</td></tr>
              <tr><th>文档源</th><td>{numberText(counts.documentSources)}</td></tr>
              <tr><th>图片</th><td>{numberText(counts.mediaAssets)}</td></tr>
              <tr><th>单次批量上限</th><td>{numberText(limits.batchItems)} 项</td></tr>
              <tr><th>请求大小上限</th><td>{sizeText(limits.bodyBytes)}</td></tr>
            </tbody>
          </table>
          <h4>平台账号</h4>
          <ul class="knowledge-list">
            {accounts.map((account) => (
              <li key={textOf(account.platform)} class="knowledge-binding">
                {platformWord(textOf(account.platform))}：{account.bound === true ? `已绑定 ${textOf(account.username)}` : "未绑定"}
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
