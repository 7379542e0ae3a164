// The 图文 tab of a post package: the pages as the window's renderer drew
// them (drawn again when a page file changes), the chosen page, the masters
// a corrected plan named, the export path and its progress. Pages are only
// ever shown as pictures: the page files themselves never reach this view.
import { callChannel, callCommand, listOf, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";
import { changedOnDisk, manuscriptsStore, saveDraft, setPackageState } from "./manuscripts_store";

export interface RichpostPage {
  id: string;
  label: string;
  blockIds: string[];
  template: string;
  updatedAt: string;
  exists: boolean;
}
export interface DrawnPage { png: string; updatedAt: string }

// Notices per part: "pages", "themes", "type", "plan", "export".
export type RichpostSection = "pages" | "themes" | "type" | "plan" | "export";
export interface RichpostState extends SectionState<RichpostSection> {
  path: string;
  drawn: Record<string, DrawnPage>;
  selected: string;
  masters: Record<string, string>;
  exportPath: string;
  progress: string;
  cardPreview: string;
}

const empty = (path: string): RichpostState => ({
  path, drawn: {}, selected: "", masters: {}, exportPath: "", progress: "", cardPreview: "", notices: {}, busy: {},
});
export const richpostStore = liveStore<RichpostState>(empty(""));
const { change, notify, attempt, clearNotice } = sectionActions<RichpostSection, RichpostState>(richpostStore);

export const pageTemplates = ["cover", "text-stack", "quote", "text-image", "image-focus", "ending"];

// The page templates, masters and blocks as the person reads them; the ids
// stay what the plan stores.
const templateWords: Record<string, string> = {
  cover: "封面", "text-stack": "纯文字", quote: "引语", "text-image": "图文", "image-focus": "大图", ending: "结尾",
};
const masterWords: Record<string, string> = { cover: "封面", body: "正文", ending: "结尾" };
const blockKinds: Record<string, string> = {
  h1: "标题", h2: "小标题", h3: "小标题", h4: "小标题", h5: "小标题", h6: "小标题", p: "段落", img: "图片", image: "图片",
  ul: "列表", ol: "列表", li: "列表项", list: "列表", quote: "引用", blockquote: "引用", code: "代码", table: "表格", hr: "分隔线",
};
export const templateWord = (id: string) => templateWords[id] ?? id;
export const masterWord = (id: string) => masterWords[id] ?? id;
// "h1_001" is the first heading, "p_003" the third paragraph.
export function blockWord(id: string): string {
  const m = /^([a-z]+\d?)_0*(\d+)$/i.exec(id);
  if (!m || !blockKinds[m[1].toLowerCase()]) return id;
  return `${blockKinds[m[1].toLowerCase()]} ${m[2]}`;
}

export function richpostPages(packageState: Record<string, unknown> | null): RichpostPage[] {
  return listOf(packageState?.richpostPages, (value) => {
    const p = members(value);
    return {
      id: textOf(p.id), label: typeof p.label === "string" ? p.label : String(p.label ?? ""),
      blockIds: listOf(p.blockIds, textOf), template: textOf(p.template) || "text-stack",
      updatedAt: String(p.updatedAt ?? ""), exists: p.exists === true,
    };
  });
}

function openPath(): string {
  return manuscriptsStore.get().open?.path ?? "";
}

// The view opened another package: what was drawn belongs to the last one.
export function followPackage(path: string): void {
  if (richpostStore.get().path !== path) richpostStore.update(() => empty(path));
}

function scales(): { fontScale: number; lineHeightScale: number } {
  const state = manuscriptsStore.get().open?.packageState ?? {};
  const font = typeof state.richpostFontScale === "number" ? state.richpostFontScale : 1;
  const line = typeof state.richpostLineHeightScale === "number" ? state.richpostLineHeightScale : 1;
  return { fontScale: font, lineHeightScale: line };
}

async function drawPages(ids: string[]): Promise<Record<string, string>> {
  const reply = members(await callCommand("render_richpost_pages", { filePath: openPath(), pageIds: ids, ...scales() }));
  const out: Record<string, string> = {};
  for (const page of listOf(reply.pages, members)) out[textOf(page.id)] = textOf(page.pngBase64);
  return out;
}

let drawing = false;
let drawAgain = false;

// Draws the pages whose file changed since they were last drawn; page 1's
// picture is kept as the package's card preview.
export async function drawChangedPages(): Promise<void> {
  if (drawing) {
    drawAgain = true;
    return;
  }
  drawing = true;
  try {
    do {
      drawAgain = false;
      const path = openPath();
      const pages = richpostPages(manuscriptsStore.get().open?.packageState ?? null).filter((p) => p.exists);
      const drawn = richpostStore.get().drawn;
      const stale = pages.filter((p) => drawn[p.id]?.updatedAt !== p.updatedAt);
      if (!path || stale.length === 0) break;
      await attempt("pages", "draw", async () => {
        const pictures = await drawPages(stale.map((p) => p.id));
        if (openPath() !== path) return;
        change((s) => {
          const next = { ...s.drawn };
          for (const page of stale) if (pictures[page.id]) next[page.id] = { png: pictures[page.id], updatedAt: page.updatedAt };
          return { drawn: next, selected: s.selected && next[s.selected] ? s.selected : pages[0]?.id ?? "" };
        });
        clearNotice("pages");
        const first = pages[0];
        if (first && stale.some((p) => p.id === first.id) && pictures[first.id]) {
          const preview = members(await callChannel("manuscripts:save-richpost-card-preview", { filePath: path, dataBase64: pictures[first.id] }));
          change(() => ({ cardPreview: textOf(preview.path) }));
        }
      });
    } while (drawAgain);
  } finally {
    drawing = false;
  }
}

export const selectPage = (id: string) => change(() => ({ selected: id }));

function follow(reply: unknown): void {
  const r = members(reply);
  if (r.state) setPackageState(members(r.state));
  void drawChangedPages();
}

// A theme's name as its catalog gives it, else its id.
function themeLabel(id: string): string {
  const themes = listOf(manuscriptsStore.get().open?.packageState?.richpostThemeCatalog, members);
  return textOf(themes.find((theme) => textOf(theme.id) === id)?.label) || id;
}

// Choosing a theme saves the text with the theme named; the pages follow.
export async function chooseTheme(id: string): Promise<void> {
  clearNotice("themes");
  const ok = await saveDraft(false, { richpostThemeId: id });
  const after = manuscriptsStore.get();
  if (ok) notify("themes", `已换用主题“${themeLabel(id)}”`);
  else if (after.conflict) notify("themes", changedOnDisk, true);
  else notify("themes", after.notices.editor?.error ? after.notices.editor.text : "主题未能保存", true);
  void drawChangedPages();
}

export async function setTypography(fontScale: number, lineHeightScale: number): Promise<void> {
  const reply = await attempt("type", "typography", () =>
    callChannel("manuscripts:render-richpost-pages", { filePath: openPath(), fontScale, lineHeightScale }));
  if (reply) follow(reply);
}

type PagePlan = Array<{ blockIds: string[]; template: string; master?: string }>;

function currentPlan(): PagePlan {
  const masters = richpostStore.get().masters;
  return richpostPages(manuscriptsStore.get().open?.packageState ?? null).map((p) => ({
    blockIds: [...p.blockIds], template: p.template, ...(masters[p.id] ? { master: masters[p.id] } : {}),
  }));
}

async function applyPlan(plan: PagePlan, done: string): Promise<void> {
  const reply = await attempt("plan", "apply-plan", () =>
    callChannel("manuscripts:apply-richpost-page-plan", { filePath: openPath(), plan: { pages: plan } }));
  if (!reply) return;
  const masters: Record<string, string> = {};
  for (const page of listOf(members(members(reply).plan).pages, members)) {
    if (textOf(page.master)) masters[textOf(page.id)] = textOf(page.master);
  }
  change(() => ({ masters }));
  notify("plan", done);
  follow(reply);
}

export function setPageTemplate(index: number, template: string): Promise<void> {
  const plan = currentPlan();
  if (!plan[index]) return Promise.resolve();
  plan[index].template = template;
  return applyPlan(plan, `第 ${index + 1} 页改用模板“${templateWord(template)}”`);
}

export function setPageMaster(index: number, master: string): Promise<void> {
  const plan = currentPlan();
  if (!plan[index]) return Promise.resolve();
  plan[index].master = master;
  return applyPlan(plan, `第 ${index + 1} 页改用母版“${masterWord(master)}”`);
}

export function moveBlock(from: number, blockId: string, to: number): Promise<void> {
  const plan = currentPlan();
  if (!plan[from] || !plan[to] || from === to) return Promise.resolve();
  plan[from].blockIds = plan[from].blockIds.filter((id) => id !== blockId);
  plan[to].blockIds.push(blockId);
  return applyPlan(plan, `已把${blockWord(blockId)}移到第 ${to + 1} 页`);
}

export const setExportPath = (exportPath: string) => change(() => ({ exportPath }));

export async function pickExportPath(): Promise<void> {
  const reply = await attempt("export", "pick", () => callChannel("manuscripts:pick-richpost-export-path", { filePath: openPath() }));
  const r = members(reply);
  if (reply && r.canceled !== true && textOf(r.path)) change(() => ({ exportPath: textOf(r.path) }));
}

// Every page drawn afresh, one at a time, then the archive written whole.
export async function exportPages(): Promise<void> {
  const outputPath = richpostStore.get().exportPath.trim();
  clearNotice("export");
  if (!outputPath) {
    notify("export", "请先选择导出位置", true);
    return;
  }
  const pages = richpostPages(manuscriptsStore.get().open?.packageState ?? null).filter((p) => p.exists);
  if (pages.length === 0) {
    notify("export", "还没有可导出的页面", true);
    return;
  }
  await attempt("export", "export", async () => {
    const entries: Array<{ name: string; dataBase64: string }> = [];
    for (const [i, page] of pages.entries()) {
      change(() => ({ progress: `正在绘制第 ${i + 1}/${pages.length} 页` }));
      const pictures = await drawPages([page.id]);
      entries.push({ name: `${page.id}.png`, dataBase64: pictures[page.id] ?? "" });
    }
    change(() => ({ progress: "正在写入压缩包" }));
    const reply = members(await callChannel("manuscripts:save-richpost-export-archive", { outputPath, entries }));
    change(() => ({ progress: "" }));
    notify("export", `已导出 ${String(reply.entryCount)} 页到 ${textOf(reply.path)}`);
  });
  change(() => ({ progress: "" }));
}

// The chosen page as one picture beside the export path.
export async function savePageImage(id: string): Promise<void> {
  const base = richpostStore.get().exportPath.trim().replace(/\.zip$/i, "");
  clearNotice("export");
  if (!base) {
    notify("export", "请先选择导出位置", true);
    return;
  }
  await attempt("export", "image", async () => {
    const pictures = await drawPages([id]);
    const reply = members(await callChannel("manuscripts:save-richpost-export-image", { outputPath: `${base}-${id}.png`, dataBase64: pictures[id] ?? "" }));
    notify("export", `已保存图片 ${textOf(reply.path)}`);
  });
}
