// The 图文 tab of a post package: page thumbnails and a large preview as the
// window's renderer drew them, the theme list (label, description, colour
// swatches), the font and line-height sliders, per page template and master
// pickers and moving a block to another page, the export of every page as
// an archive and of one page as an image, and the card preview kept from
// page 1. Refusals stay in place beside the part that asked.
import { useEffect, useState } from "preact/hooks";
import { listOf, members, textOf } from "../channel_call";
import { useLiveStore } from "../live_store";
import type { ManuscriptsState } from "./manuscripts_store";
import {
  blockWord, chooseTheme, drawChangedPages, masterWord, templateWord, exportPages, followPackage, moveBlock, pageTemplates, pickExportPath, richpostPages,
  richpostStore, savePageImage, selectPage, setExportPath, setPageMaster, setPageTemplate, setTypography,
  type RichpostSection, type RichpostState,
} from "./richpost_store";

function Notice({ state, section }: { state: RichpostState; section: RichpostSection }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`manuscripts-notice richpost-notice-${section} ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

const picture = (png: string) => `data:image/png;base64,${png}`;
const swatchKeys = ["pageBg", "surfaceBg", "textColor", "headingColor", "accentColor"];

function Themes({ packageState, state }: { packageState: Record<string, unknown>; state: RichpostState }) {
  const chosen = textOf(packageState.richpostThemeId);
  const themes = listOf(packageState.richpostThemeCatalog, members);
  return (
    <section class="richpost-themes">
      <h4>主题</h4>
      <ul>
        {themes.map((theme) => {
          const id = textOf(theme.id);
          return (
            <li key={id} class={`richpost-theme ${id === chosen ? "active" : ""}`} data-theme-id={id}>
              <button type="button" disabled={id === chosen} onClick={() => void chooseTheme(id)}>{textOf(theme.label) || id}</button>
              <span class="richpost-swatches">
                {swatchKeys.map((key) => textOf(theme[key]) && <span key={key} class="richpost-swatch" title={key} style={{ background: textOf(theme[key]) }} />)}
              </span>
              <span class="muted">{textOf(theme.description)}</span>
            </li>
          );
        })}
      </ul>
      <Notice state={state} section="themes" />
    </section>
  );
}

function Typography({ packageState, state }: { packageState: Record<string, unknown>; state: RichpostState }) {
  const font = typeof packageState.richpostFontScale === "number" ? packageState.richpostFontScale : 1;
  const line = typeof packageState.richpostLineHeightScale === "number" ? packageState.richpostLineHeightScale : 1;
  const [draft, setDraft] = useState<{ font: number; line: number } | null>(null);
  const shown = draft ?? { font, line };
  const commit = (next: { font: number; line: number }) => {
    setDraft(null);
    void setTypography(next.font, next.line);
  };
  return (
    <section class="richpost-type">
      <label>字号 {shown.font.toFixed(2)}
        <input type="range" aria-label="字号" min={0.8} max={1.6} step={0.05} value={shown.font}
               onInput={(e) => setDraft({ ...shown, font: Number(e.currentTarget.value) })}
               onChange={(e) => commit({ ...shown, font: Number(e.currentTarget.value) })} />
      </label>
      <label>行高 {shown.line.toFixed(2)}
        <input type="range" aria-label="行高" min={0.8} max={1.4} step={0.05} value={shown.line}
               onInput={(e) => setDraft({ ...shown, line: Number(e.currentTarget.value) })}
               onChange={(e) => commit({ ...shown, line: Number(e.currentTarget.value) })} />
      </label>
      <Notice state={state} section="type" />
    </section>
  );
}

function PagePlan({ packageState, state }: { packageState: Record<string, unknown>; state: RichpostState }) {
  const pages = richpostPages(packageState);
  const masterIds = ["cover", "body", "ending", ...listOf(packageState.richpostMasters, (m) => textOf(members(m).id))];
  const masters = [...new Set(masterIds.filter(Boolean))];
  return (
    <section class="richpost-plan">
      <h4>分页</h4>
      <ol>
        {pages.map((page, index) => (
          <li key={page.id} class="richpost-plan-page" data-page-id={page.id}>
            <strong>{page.label || `第 ${index + 1} 页`}</strong>
            <label>模板
              <select aria-label={`第 ${index + 1} 页模板`} value={page.template} onChange={(e) => void setPageTemplate(index, e.currentTarget.value)}>
                {pageTemplates.map((t) => <option key={t} value={t}>{templateWord(t)}</option>)}
              </select>
            </label>
            <label>母版
              <select aria-label={`第 ${index + 1} 页母版`} value={state.masters[page.id] ?? ""} onChange={(e) => void setPageMaster(index, e.currentTarget.value)}>
                <option value="">按模板</option>
                {masters.map((m) => <option key={m} value={m}>{masterWord(m)}</option>)}
              </select>
            </label>
            <ul>
              {page.blockIds.map((block) => (
                <li key={block} class="richpost-block" data-block-id={block}>
                  <span class="richpost-block-name" title={block}>{blockWord(block)}</span>
                  <select aria-label={`移动 ${block}`} value="" onChange={(e) => void moveBlock(index, block, Number(e.currentTarget.value))}>
                    <option value="">移到…</option>
                    {pages.map((other, j) => j !== index && <option key={other.id} value={String(j)}>第 {j + 1} 页</option>)}
                  </select>
                </li>
              ))}
            </ul>
          </li>
        ))}
      </ol>
      <Notice state={state} section="plan" />
    </section>
  );
}

function Export({ state }: { state: RichpostState }) {
  return (
    <section class="richpost-export">
      <h4>导出</h4>
      <input aria-label="导出位置" value={state.exportPath} placeholder="导出压缩包位置" onInput={(e) => setExportPath(e.currentTarget.value)} />
      <button type="button" disabled={!!state.busy.pick} onClick={() => void pickExportPath()}>选择位置</button>
      <button type="button" disabled={!!state.busy.export} onClick={() => void exportPages()}>导出全部页面</button>
      {state.progress && <p class="richpost-progress">{state.progress}</p>}
      <Notice state={state} section="export" />
    </section>
  );
}

export function RichpostTab({ manuscripts }: { manuscripts: ManuscriptsState }) {
  const state = useLiveStore(richpostStore);
  const open = manuscripts.open!;
  const packageState = open.packageState ?? {};
  // A page file that changed (a save, a theme, the type scale, a plan) is drawn again.
  useEffect(() => {
    followPackage(open.path);
    void drawChangedPages();
  }, [open.path, packageState]);
  const pages = richpostPages(packageState).filter((p) => p.exists);
  const current = state.path === open.path;
  const selected = !current ? "" : state.drawn[state.selected] ? state.selected : pages.find((p) => state.drawn[p.id])?.id ?? "";
  return (
    <div class="richpost-tab">
      <div class="richpost-pages">
        <ul class="richpost-thumbs">
          {pages.map((page) => (
            <li key={page.id}>
              <button type="button" class={page.id === selected ? "active" : ""} onClick={() => selectPage(page.id)}>
                {current && state.drawn[page.id]
                  ? <img class="richpost-thumb" data-page-id={page.id} data-drawn={state.drawn[page.id].updatedAt} src={picture(state.drawn[page.id].png)} alt={page.label} />
                  : <span class="muted">{page.label}</span>}
              </button>
            </li>
          ))}
        </ul>
        {state.busy.draw && <p class="muted">正在绘制页面…</p>}
        <Notice state={state} section="pages" />
        {selected && (
          <figure class="richpost-preview">
            <img class="richpost-preview-image" data-page-id={selected} src={picture(state.drawn[selected].png)} alt={selected} />
            <button type="button" disabled={!!state.busy.image} onClick={() => void savePageImage(selected)}>保存此页为图片</button>
          </figure>
        )}
        {state.cardPreview && <p class="muted richpost-card-preview">卡片预览：{state.cardPreview}</p>}
      </div>
      <div class="richpost-controls">
        <Themes packageState={packageState} state={state} />
        <Typography packageState={packageState} state={state} />
        <PagePlan packageState={packageState} state={state} />
        <Export state={state} />
      </div>
    </div>
  );
}
