// The 采集, 初始化 and 达人 tabs of the 品牌 view: what captures brought
// for each product (listings, reviews a page at a time, capture documents
// with their summary), the brand initialization draft with its analysis,
// and the product video creators.
import { useState } from "preact/hooks";
import { assetUrlOf, readAsDataUrl } from "../../components/asset_url";
import { Field } from "../../components/field";
import { FilePick } from "../../components/file_pick";
import { DocumentMarkdown, StoredDocument } from "../../components/markdown_view";
import { useLiveStore } from "../live_store";
import { members, textOf } from "../channel_call";
import { millisText } from "../time_text";
import { platformWord } from "../words";
import { analyzeDraft, cancelAnalysis, confirmDraft, discardDraft, draftStore, submitDraft } from "./brand_draft_store";
import type { BrandWorkspaceState } from "./brand_workspace_store";
import { productDistinctions } from "./product_names";
import { clearCharacterSheet, creatorsStore, deleteCreator, drawCharacterSheet, planCreator, saveCreator } from "./creators_store";

const reviewsPerPage = 5;

function Reviews({ reviews }: { reviews: unknown[] }) {
  const [page, setPage] = useState(0);
  const pages = Math.max(1, Math.ceil(reviews.length / reviewsPerPage));
  const shown = reviews.slice(page * reviewsPerPage, (page + 1) * reviewsPerPage).map(members);
  return (
    <div class="brand-reviews">
      <ul class="brand-sublist">
        {shown.map((r) => (
          <li key={textOf(r.id)} data-review={textOf(r.id)}>
            <strong>{textOf(r.rating) ? `${textOf(r.rating)} 星` : "未评分"}</strong>
            {textOf(r.authorName) ? ` ${textOf(r.authorName)}：` : "："}{textOf(r.commentText)}
            {textOf(r.variationText) && <span class="muted"> · {textOf(r.variationText)}</span>}
          </li>
        ))}
      </ul>
      {pages > 1 && (
        <div class="brand-row">
          <button type="button" disabled={page === 0} onClick={() => setPage(page - 1)}>上一页</button>
          <span class="muted">第 {page + 1} / {pages} 页</span>
          <button type="button" disabled={page + 1 >= pages} onClick={() => setPage(page + 1)}>下一页</button>
        </div>
      )}
    </div>
  );
}

// A capture summary names its raw snapshot by the file's full path; the tab
// names it by the file's name.
function summaryShown(text: string): string {
  return text.replace(/^(原始快照：)(.*)$/m, (_all, label: string, path: string) => label + (path.split(/[\\/]/).pop() ?? path));
}

export function CapturesTab({ state, bundles }: { state: BrandWorkspaceState; bundles: unknown[] }) {
  const [summary, setSummary] = useState<string | null>(null);
  const captured = bundles.map(members).filter((b) => Array.isArray(b.listings) && (b.listings as unknown[]).length > 0);
  const distinctions = productDistinctions(state.products, bundles);
  if (!state.loaded) return null;
  if (captured.length === 0) return <p class="muted">还没有采集到商品页。浏览器采集插件保存商品后会出现在这里。</p>;
  return (
    <section class="brand-section">
      {captured.map((b) => {
        const product = members(b.product);
        const reviews = members(b.reviews);
        return (
          <article key={textOf(product.id)} class="brand-form" data-captured-product={textOf(product.id)}>
            <h3>{textOf(product.name)}</h3>
            {distinctions.get(textOf(product.id)) && <p class="muted brand-product-told">{distinctions.get(textOf(product.id))}</p>}
            {(b.listings as unknown[]).map(members).map((l) => (
              <div key={textOf(l.id)} class="brand-listing" data-listing={textOf(l.id)}>
                <div>
                  <strong>{platformWord(textOf(l.platform))}</strong> {textOf(l.title)}
                  <span class="muted"> · 价格 {textOf(l.currentPrice) || "未采集"} · 评分 {textOf(l.ratingValue) || "未采集"} · 销量 {textOf(l.soldCount) || "未采集"}</span>
                </div>
                {textOf(l.sourceUrl) && <div class="muted">{textOf(l.sourceUrl)}</div>}
                <Reviews reviews={Array.isArray(reviews[textOf(l.id)]) ? (reviews[textOf(l.id)] as unknown[]) : []} />
              </div>
            ))}
            {Array.isArray(b.captureDocuments) && (b.captureDocuments as unknown[]).map(members).map((d) => (
              <div key={textOf(d.id)} class="brand-row" data-capture-document={textOf(d.id)}>
                <span class="muted">抓取于 {millisText(textOf(d.updatedAt))}</span>
                {textOf(d.summaryPath) && (
                  <button type="button" onClick={() => setSummary(summary === textOf(d.summaryPath) ? null : textOf(d.summaryPath))}>
                    {summary === textOf(d.summaryPath) ? "收起摘要" : "查看抓取摘要"}
                  </button>
                )}
              </div>
            ))}
          </article>
        );
      })}
      {summary && <div class="brand-form brand-summary"><StoredDocument reference={summary} shown={summaryShown} /></div>}
    </section>
  );
}

const statusWords: Record<string, string> = {
  draft_received: "已收到草稿", analysis_ready: "分析完成", analysis_failed: "分析失败", brand_created: "已创建品牌空间",
};
const taskWords: Record<string, string> = { running: "分析中", completed: "已完成", failed: "失败", cancelled: "已取消" };

const isScreenshot = (image: Record<string, unknown>) =>
  image.role === "storefront_screenshot" || image.role === "brand_storefront_screenshot";

function imagesOf(draft: Record<string, unknown> | null): Record<string, unknown>[] {
  const images = draft ? members(draft.brand).images : null;
  return Array.isArray(images) ? images.map(members) : [];
}

function screenshotOf(draft: Record<string, unknown> | null): string {
  for (const image of imagesOf(draft))
    if (isScreenshot(image) && typeof image.dataUrl === "string") return image.dataUrl;
  return "";
}

// The form starts from the stored draft, so a save changes only what was
// edited: the names as they stand and the draft's pictures, its storefront
// replaced by a newly chosen one.
function DraftForm({ draft, busy }: { draft: Record<string, unknown> | null; busy: boolean }) {
  const [name, setName] = useState(() => textOf(members(draft?.brand).name));
  const [shop, setShop] = useState(() => textOf(members(draft?.shop).name));
  const [shot, setShot] = useState("");
  const stored = screenshotOf(draft);
  const shown = shot || stored;
  return (
    <form class="brand-form" onSubmit={async (e) => {
      e.preventDefault();
      const kept = imagesOf(draft).filter((image) => !shot || !isScreenshot(image));
      const images = shot ? [...kept, { role: "storefront_screenshot", dataUrl: shot, name: "storefront.png" }] : kept;
      if (await submitDraft({ brand: { name, images }, shop: shop ? { name: shop } : null })) { setShot(""); }
    }}>
      <h3>提交店铺资料</h3>
      <div class="brand-row">
        <Field label="品牌名"><input type="text" aria-label="草稿品牌名" value={name} onInput={(e) => setName(e.currentTarget.value)} /></Field>
        <Field label="店铺"><input type="text" aria-label="草稿店铺" value={shop} onInput={(e) => setShop(e.currentTarget.value)} /></Field>
      </div>
      <Field label="店铺截图">
        <FilePick label="店铺截图" accept="image/*" chosen={shot ? "已选 1 张" : stored ? "沿用草稿中的截图" : ""}
                  onPick={async (input) => { const f = input.files?.[0]; if (f) setShot(await readAsDataUrl(f)); }} />
      </Field>
      {shown && <img class="brand-screenshot" src={shown} alt="店铺截图" />}
      <button type="submit" disabled={busy}>保存草稿</button>
    </form>
  );
}

export function InitializationTab() {
  const state = useLiveStore(draftStore);
  const draft = state.draft;
  const analysis = draft ? members(draft.analysis) : {};
  const profile = typeof analysis.brandProfileMarkdown === "string" ? analysis.brandProfileMarkdown : "";
  const screenshot = draft ? screenshotOf(draft) : "";
  const confirmed = draft !== null && textOf(draft.status) === "brand_created";
  // A new draft (saved here or sent by the capture plugin) starts the form
  // again; the form waits for the stored draft, so nothing typed before it
  // arrives is thrown away.
  const formKey = draft ? `draft:${textOf(draft.receivedAt)}` : "none";
  return (
    <section class="brand-section">
      {state.loaded && <DraftForm key={formKey} draft={draft} busy={state.busy.submit === true} />}
      {state.notices.draft && (
        <p class={`brand-notice ${state.notices.draft.error ? "error" : "muted"}`} data-section="draft">{state.notices.draft.text}</p>
      )}
      {!state.loaded ? <p class="muted">正在读取草稿…</p> : !draft ? <p class="muted">还没有收到店铺资料</p> : (
        <article class="brand-form" data-draft-status={textOf(draft.status)}>
          <h3>当前草稿：{textOf(members(draft.brand).name) || "未命名品牌"}</h3>
          <p class="muted">状态 {statusWords[textOf(draft.status)] ?? textOf(draft.status)}{members(draft.shop).name ? ` · 店铺 ${textOf(members(draft.shop).name)}` : ""}</p>
          {screenshot && <img class="brand-screenshot" src={screenshot} alt="草稿店铺截图" />}
          <div class="brand-row">
            {/* A confirmed draft made its space: there is nothing left to analyse. */}
            {!confirmed && <button type="button" class="brand-primary" disabled={state.analyzing} onClick={() => void analyzeDraft()}>分析</button>}
            {state.analyzing && <button type="button" onClick={() => void cancelAnalysis()}>取消</button>}
            <button type="button" disabled={state.analyzing || confirmed || state.busy.confirm === true}
                    onClick={() => void confirmDraft()}>{confirmed ? "已确认" : "确认并切换到新空间"}</button>
            <button type="button" disabled={state.analyzing} onClick={() => void discardDraft()}>丢弃</button>
          </div>
          <p class="muted" data-confirm-hint>
            {confirmed ? `已创建品牌空间“${textOf(members(draft.createdBrand).name) || textOf(members(draft.brand).name)}”，并已切换到该空间。`
              : "确认后会按草稿新建一个品牌空间，并切换到这个新空间。"}
          </p>
          {state.run && (
            <div class="brand-analysis-run" data-task-status={state.run.status}>
              <p class="muted" data-task-line>店铺分析 · {taskWords[state.run.status] ?? "进行中"}
                {state.run.status === "running" && state.run.reply ? ` · 已收到 ${[...state.run.reply].length} 字` : ""}</p>
              {state.run.reply && (
                <details class="brand-stream-box">
                  <summary>模型回复原文</summary>
                  <pre class="brand-stream">{state.run.reply}</pre>
                </details>
              )}
            </div>
          )}
          {textOf(draft.analysisError) && <p class="brand-notice error">{textOf(draft.analysisError)}</p>}
          {profile && <div class="brand-profile" data-analysis-brand={textOf(analysis.brandName)}><DocumentMarkdown text={profile} /></div>}
        </article>
      )}
    </section>
  );
}

export function CreatorsTab() {
  const state = useLiveStore(creatorsStore);
  const [form, setForm] = useState({ gender: "女", ageRange: "", appearance: "", bodyType: "", region: "", country: "", details: "" });
  const [sheetFile, setSheetFile] = useState<{ name: string; dataUrl: string } | null>(null);
  const set = (key: keyof typeof form, value: string) => setForm((f) => ({ ...f, [key]: value }));
  const fields: [keyof typeof form, string][] = [
    ["gender", "性别"], ["ageRange", "年龄段"], ["appearance", "外貌"], ["bodyType", "体型"],
    ["region", "地区"], ["country", "国家"], ["details", "细节"],
  ];
  const persona = state.persona;
  const sheetImage = sheetFile
    ? { dataUrl: sheetFile.dataUrl, name: sheetFile.name, role: "character_sheet" }
    : state.sheet ? { source: state.sheet.source, role: "character_sheet" } : null;
  // What the form will save as the sheet: the chosen file, else the one drawn.
  const sheetShown = sheetFile ? sheetFile.dataUrl
    : state.sheet ? assetUrlOf(state.sheet.source) || assetUrlOf(state.sheet.previewUrl) || "" : "";
  return (
    <section class="brand-section brand-products">
      <div class="brand-list">
        {state.notices.creators && <p class="brand-notice error">{state.notices.creators.text}</p>}
        {state.creators.length === 0 ? <p class="muted">还没有达人</p> : (
          <ul>
            {state.creators.map((c) => (
              <li key={c.id} data-creator-id={c.id}>
                <strong class="brand-product-name">{c.name}</strong>
                <span class="muted"> {c.gender} · {c.ageRange} · {c.appearance}</span>
                <div class="brand-thumbs">
                  {c.assets.map((a) => {
                    const url = assetUrlOf(a.path);
                    return <figure key={a.id} class="brand-thumb">{url ? <img src={url} alt={a.role} /> : <span>{a.path}</span>}</figure>;
                  })}
                </div>
                <button type="button" disabled={state.busy[`delete:${c.id}`] === true} onClick={() => void deleteCreator(c.id)}>删除</button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <form class="brand-form brand-editor" onSubmit={async (e) => {
        e.preventDefault();
        const saved = await saveCreator({ ...form, name: textOf(persona?.displayName) || undefined, persona: persona ?? {},
                                          images: sheetImage ? [sheetImage] : [] });
        if (saved) { setSheetFile(null); clearCharacterSheet(); }
      }}>
        <h3>设计达人</h3>
        <div class="brand-row">
          {fields.map(([key, label]) => (
            <Field key={key} label={label}><input type="text" aria-label={`达人${label}`} value={form[key]} onInput={(e) => set(key, e.currentTarget.value)} /></Field>
          ))}
        </div>
        <div class="brand-row">
          <button type="button" disabled={state.busy.plan === true} onClick={() => void planCreator(form)}>规划人设</button>
          <button type="button" disabled={state.busy.sheet === true} onClick={() => void drawCharacterSheet(form)}>生成设定图</button>
        </div>
        {persona && (
          <div class="brand-persona" data-persona-name={textOf(persona.displayName)}>
            <strong>{textOf(persona.displayName)}</strong>
            <p>{textOf(persona.personaSummary)}</p>
            <ul>{Array.isArray(persona.characterRules) && persona.characterRules.map((r, i) => <li key={i}>{textOf(r)}</li>)}</ul>
          </div>
        )}
        <Field label="设定图">
          <FilePick label="达人设定图" accept="image/*" chosen={sheetFile ? sheetFile.name : state.sheet ? "已生成的设定图" : ""}
                    onPick={async (input) => { const f = input.files?.[0]; if (f) setSheetFile({ name: f.name, dataUrl: await readAsDataUrl(f) }); }} />
        </Field>
        {sheetShown && <img class="brand-screenshot" src={sheetShown} alt="设定图" />}
        <button type="submit" class="brand-primary" disabled={state.busy.save === true}>保存达人</button>
        {state.notices.form && (
          <p class={`brand-notice ${state.notices.form.error ? "error" : "muted"}`} data-section="creator">{state.notices.form.text}</p>
        )}
      </form>
    </section>
  );
}
