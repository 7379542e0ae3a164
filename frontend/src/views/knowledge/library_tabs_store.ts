// The knowledge view's videos, document sources, images and import status:
// what was saved, registered or imported in this run, the answers of the
// channels that did it, and the states the back end announces for videos
// ("knowledge:new-youtube-video", "knowledge:youtube-video-updated"). It
// outlives the view, so a video's status that arrives while another view is
// open is kept.
import { listen } from "../../bridge";
import { callChannel, errorText, members, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type Notice, type SectionState } from "../section_state";
import { spacesStore } from "../spaces/space_store";
import { shownSourceName } from "./source_names";

export interface SavedVideo {
  id: string;
  title: string;
  url: string;
  deleted: boolean;
}

export interface VideoStatus {
  status: string;
  error: string;
  hasSubtitle: boolean;
}

// Why a source's folder is not read, as the back end says it; `confirmable`
// when the person may confirm the folder on its row.
export interface NotRead {
  reason: string;
  confirmable: boolean;
}

export interface DocumentSource {
  id: string;
  name: string;
  kind: string;
  rootPath: string;
  fileCount: number;
  sampleFiles: string[];
  notRead: NotRead | null;
  // Some of its files were not read (the content tools could not run): why, briefly.
  partlyRead: string;
}

export function notReadFrom(value: unknown): NotRead | null {
  const body = members(value);
  const reason = textOf(body.reason);
  return reason ? { reason, confirmable: body.confirmable === true } : null;
}

export interface ImportedImage {
  id: string;
  title: string;
  relativePath: string;
  mimeType: string;
  reused: boolean;
}

export type { Notice };

// A notice per part: "video:save", "video:<id>", "source:add",
// "source:<id>", "source:removed", "image:import".
export interface LibraryTabsState extends SectionState<string> {
  videos: SavedVideo[];
  videoStatus: Record<string, VideoStatus>;
  // The listed sources ("knowledge:docs:list"), with those added in this
  // run kept in front until the listing has them; a deleted one leaves.
  sources: DocumentSource[];
  sourcesError: string;
  images: ImportedImage[];
  health: Record<string, unknown> | null;
  healthError: string;
}

export const libraryTabsStore = liveStore<LibraryTabsState>({
  videos: [], videoStatus: {}, sources: [], sourcesError: "", images: [], health: null, healthError: "", notices: {}, busy: {},
});

const { change, notify, clearNotice, attempt } = sectionActions<string, LibraryTabsState>(libraryTabsStore);

function setVideoStatus(id: string, edit: Partial<VideoStatus>): void {
  change((state) => {
    const current = state.videoStatus[id] ?? { status: "", error: "", hasSubtitle: false };
    return { videoStatus: { ...state.videoStatus, [id]: { ...current, ...edit } } };
  });
}

export async function saveVideo(videoId: string, videoUrl: string, title: string): Promise<void> {
  await attempt("video:save", "video:save", async () => {
    notify("video:save", "");
    const answer = members(await callChannel("youtube:save-note", { videoId, videoUrl, title }));
    const id = textOf(answer.noteId);
    if (!id) throw "没有得到视频记录";
    change((state) => ({
      videos: [{ id, title: title.trim() || id, url: videoUrl.trim(), deleted: false },
        ...state.videos.filter((video) => video.id !== id)],
    }));
    notify("video:save", answer.duplicate === true ? "视频已存在，已更新" : "已保存视频");
  });
}

export async function retrySubtitles(id: string): Promise<void> {
  await attempt(`video:${id}`, `video:retry:${id}`, async () => {
    const answer = members(await callChannel("knowledge:retry-youtube-subtitle", id));
    setVideoStatus(id, { status: textOf(answer.status) || "processing", error: "" });
    notify(`video:${id}`, "已重新开始处理");
  });
}

export async function deleteVideo(id: string): Promise<void> {
  await attempt(`video:${id}`, `video:delete:${id}`, async () => {
    await callChannel("knowledge:delete-youtube", id);
    change((state) => ({ videos: state.videos.map((video) => (video.id === id ? { ...video, deleted: true } : video)) }));
    notify(`video:${id}`, "已删除");
  });
}

function sourceFrom(value: unknown): DocumentSource | null {
  const body = members(value);
  const id = textOf(body.id);
  if (!id) return null;
  const samples = textsOf(body.sampleFiles);
  return {
    id, name: textOf(body.name), kind: textOf(body.kind), rootPath: textOf(body.rootPath),
    fileCount: typeof body.fileCount === "number" ? body.fileCount : 0, sampleFiles: samples,
    notRead: notReadFrom(body.notRead), partlyRead: textOf(body.partlyRead),
  };
}

function keepSource(answer: unknown): void {
  const source = sourceFrom(members(answer).source);
  if (!source) throw "没有得到文档源";
  sessionSources.set(source.id, source);
  change((state) => ({ sources: [source, ...state.sources.filter((entry) => entry.id !== source.id)] }));
  notify("source:add", `已登记“${shownSourceName(source.name, spacesStore.get())}”，共 ${source.fileCount} 个文件`);
}

// Sources this run added, shown as this run saw them until the listing has
// them, and those it deleted, which the listing no longer shows.
const sessionSources = new Map<string, DocumentSource>();
const deletedSources = new Set<string>();

export async function reloadSources(): Promise<void> {
  try {
    const answer = await callChannel("knowledge:docs:list");
    const listed = (Array.isArray(answer) ? answer : []).map(sourceFrom).filter((s): s is DocumentSource => s !== null);
    for (const source of listed) sessionSources.delete(source.id);
    const own = [...sessionSources.values()].reverse();
    change(() => ({
      sources: [...own, ...listed].filter((source) => !deletedSources.has(source.id)),
      sourcesError: "",
    }));
  } catch (error) {
    change(() => ({ sourcesError: errorText(error) }));
  }
}

// Files picked in the system's dialog, copied into the imported-files source.
export async function addFiles(): Promise<void> {
  await attempt("source:add", "source:add", async () => {
    notify("source:add", "");
    const answer = members(await callChannel("knowledge:docs:add-files"));
    const source = sourceFrom(members(answer.documents).source);
    if (source) sessionSources.set(source.id, source);
    await reloadSources();
    const videos = typeof answer.importedVideos === "number" ? answer.importedVideos : 0;
    const parts = [source ? `文档已加入“${source.name}”（共 ${source.fileCount} 个文件）` : "", videos > 0 ? `导入 ${videos} 个视频` : ""];
    notify("source:add", parts.filter((part) => part).join("，") || "已添加文件");
  });
}

// A typed folder registered as a tracked folder or a vault.
export async function registerFolder(kind: string, rootPath: string, name: string): Promise<void> {
  await attempt("source:add", "source:add", async () => {
    notify("source:add", "");
    const payload: Record<string, unknown> = { kind, rootPath };
    if (name.trim()) payload.name = name;
    keepSource(await callChannel("knowledge:ingest-document-source", payload));
  });
}

// A folder picked in the system's dialog.
export async function pickFolder(kind: string): Promise<void> {
  const channel = kind === "obsidian-vault" ? "knowledge:docs:add-obsidian-vault" : "knowledge:docs:add-folder";
  await attempt("source:add", "source:add", async () => {
    notify("source:add", "");
    keepSource(await callChannel(channel));
  });
}

// A deleted source leaves the list; the line of its registration goes with
// it, and one line says what was removed.
export async function deleteSource(id: string): Promise<void> {
  await attempt(`source:${id}`, `source:delete:${id}`, async () => {
    // Named as the list showed it: the list may be read again before the answer.
    const gone = libraryTabsStore.get().sources.find((source) => source.id === id);
    await callChannel("knowledge:docs:delete-source", id);
    sessionSources.delete(id);
    deletedSources.add(id);
    change((state) => ({ sources: state.sources.filter((source) => source.id !== id) }));
    clearNotice("source:add");
    clearNotice(`source:${id}`);
    const name = gone ? shownSourceName(gone.name, spacesStore.get()) : "";
    notify("source:removed", name ? `已移除文档源“${name}”` : "已移除文档源");
  });
}

// The notices of one visit to the tab, gone once the person leaves it.
export function clearSourceNotices(): void {
  for (const key of Object.keys(libraryTabsStore.get().notices))
    if (key.startsWith("source:")) clearNotice(key);
}

// Where a source's folder leads now, asked for the window's own dialog (the
// model never reads it): null when it cannot be told.
export interface SourceTarget {
  leadsTo: string | null;
  leadsElsewhere: boolean;
}
export async function sourceTarget(id: string): Promise<SourceTarget | null> {
  try {
    const answer = members(await callChannel("knowledge:docs:source-target", id));
    if (answer.success !== true) return null;
    return { leadsTo: textOf(answer.leadsTo) || null, leadsElsewhere: answer.leadsElsewhere === true };
  } catch {
    return null;
  }
}

// The person confirmed a folder the knowledge base did not read: it is read
// again from where it lies now.
export async function confirmSource(id: string): Promise<boolean> {
  let confirmed = false;
  await attempt(`source:${id}`, `source:confirm:${id}`, async () => {
    const answer = members(await callChannel("knowledge:docs:confirm-source", id));
    if (answer.success !== true) throw textOf(answer.error) || "没有确认这个文档源";
    const source = sourceFrom(answer.source);
    change((state) => ({
      sources: state.sources.map((entry) => (entry.id === id ? { ...(source ?? entry), notRead: null } : entry)),
    }));
    notify(`source:${id}`, "已确认，正在读取这个文件夹");
    confirmed = true;
  });
  await reloadSources();
  return confirmed;
}

// Images from paths, asset URLs or data URLs, one request for all.
export async function importImages(sources: string[]): Promise<void> {
  const items = sources.map((source) => source.trim()).filter((source) => source.length > 0);
  if (items.length === 0) {
    notify("image:import", "请填写图片路径或 data URL", true);
    return;
  }
  await attempt("image:import", "image:import", async () => {
    notify("image:import", "");
    // Assets made before this request are the library's own, reused.
    const started = Date.now();
    const answer = members(await callChannel("knowledge:ingest-media-assets", { items: items.map((source) => ({ source })) }));
    const assets = Array.isArray(answer.assets) ? answer.assets.map(members) : [];
    const reusedCount = typeof answer.reused === "number" ? answer.reused : 0;
    const images = assets.map((asset) => {
      const created = Date.parse(textOf(asset.createdAt));
      return {
        id: textOf(asset.id), title: textOf(asset.title) || textOf(asset.relativePath),
        relativePath: textOf(asset.relativePath), mimeType: textOf(asset.mimeType),
        reused: Number.isFinite(created) && created < started,
      };
    });
    change((state) => ({
      images: [...images, ...state.images.filter((image) => !images.some((added) => added.id === image.id))],
    }));
    const importedCount = typeof answer.imported === "number" ? answer.imported : 0;
    notify("image:import", `新导入 ${importedCount} 张，复用 ${reusedCount} 张`);
  });
}

export async function reloadHealth(): Promise<void> {
  await attempt("health", "health", async () => {
    try {
      const answer = members(await callChannel("knowledge:health"));
      change(() => ({ health: answer, healthError: "" }));
    } catch (error) {
      change(() => ({ health: null, healthError: errorText(error) }));
    }
  });
}

let listening = false;

// Follows the video events from the first opening of the view on.
export function followLibraryEvents(): void {
  if (listening) return;
  listening = true;
  listen("knowledge:new-youtube-video", (payload) => {
    const body = members(payload);
    const id = textOf(body.noteId);
    if (id) setVideoStatus(id, { status: textOf(body.status) });
  });
  listen("knowledge:youtube-video-updated", (payload) => {
    const body = members(payload);
    const id = textOf(body.noteId);
    if (!id) return;
    setVideoStatus(id, {
      status: textOf(body.status), error: textOf(body.subtitleError), hasSubtitle: body.hasSubtitle === true,
    });
  });
}
