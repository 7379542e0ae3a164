// The Cover view ("封面工作室"): a generation form (a title group or a title
// brief, the number of images, the template's name, style and title hints,
// the placeholder switch), the covers just made and the whole cover list,
// and the cover templates: listed, saved and deleted, and used to fill the
// form. Pictures come only through the asset scheme; every refusal is shown
// as the back end wrote it.
import { render } from "preact";
import { useState } from "preact/hooks";
import { assetUrlOf } from "../../components/asset_url";
import { callChannel, listOf, members, textOf } from "../channel_call";
import { liveStore, useLiveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";
import "../subjects/subjects.css";

interface Cover { id: string; title: string; previewUrl: string; updatedAt: string; templateName: string }
interface Template { id: string; name: string; styleHint: string; titleGuide: string; count: number; model: string; quality: string }

// A notice and a busy mark per part: "generate", "templates", "list".
interface CoverState extends SectionState<string> {
  covers: Cover[];
  latest: Cover[];
  templates: Template[];
}

const coverStore = liveStore<CoverState>({ covers: [], latest: [], templates: [], notices: {}, busy: {} });

const readCover = (value: unknown): Cover => {
  const c = members(value);
  return { id: textOf(c.id), title: textOf(c.title), previewUrl: textOf(c.previewUrl), updatedAt: textOf(c.updatedAt), templateName: textOf(c.templateName) };
};
const readTemplate = (value: unknown): Template => {
  const t = members(value);
  return { id: textOf(t.id), name: textOf(t.name), styleHint: textOf(t.styleHint), titleGuide: textOf(t.titleGuide),
    count: typeof t.count === "number" ? t.count : 1, model: textOf(t.model), quality: textOf(t.quality) };
};

const { notify, clearNotice, attempt } = sectionActions<string, CoverState>(coverStore);

// Whether the work was done; the text it answers becomes the part's notice,
// and no text clears it.
async function act(section: string, work: () => Promise<string | null>): Promise<boolean> {
  const done = await attempt(section, section, async () => {
    const text = await work();
    if (text === null) clearNotice(section);
    else notify(section, text);
    return true;
  });
  return done === true;
}

async function loadCovers(): Promise<void> {
  const covers = listOf(members(await callChannel("cover:list")).assets, readCover);
  coverStore.update((s) => ({ ...s, covers }));
}
async function loadTemplates(): Promise<void> {
  const templates = listOf(members(await callChannel("cover:templates:list")).templates, readTemplate);
  coverStore.update((s) => ({ ...s, templates }));
}

function Notice({ state, section }: { state: CoverState; section: string }) {
  const notice = state.notices[section];
  return notice ? <p class={`subjects-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p> : null;
}

function CoverGrid({ covers, empty }: { covers: Cover[]; empty: string }) {
  if (covers.length === 0) return <p class="muted">{empty}</p>;
  return (
    <ul class="covers-grid">
      {covers.map((c) => {
        const src = assetUrlOf(c.previewUrl);
        return (
          <li key={c.id} class="covers-item" data-cover-id={c.id}>
            {src ? <img src={src} alt={c.title} /> : <span>{c.title}</span>}
            <div class="covers-title">{c.title}</div>
            <button type="button" onClick={() => void act("list", async () => { await callChannel("cover:open", { assetId: c.id }); return "已打开"; })}>打开</button>
          </li>
        );
      })}
    </ul>
  );
}

interface Draft { titles: string; titleMode: "titles" | "prompt"; titlePrompt: string; count: number; templateName: string;
  styleHint: string; titleGuide: string; allowPlaceholderFallback: boolean }

type DraftSetter = (change: (d: Draft) => Draft) => void;

function GenerateForm({ state, draft, setDraft }: { state: CoverState; draft: Draft; setDraft: DraftSetter }) {
  const set = <K extends keyof Draft>(key: K, value: Draft[K]) => setDraft((d) => ({ ...d, [key]: value }));
  return (
    <section class="covers-form">
      <h3>生成封面</h3>
      <form onSubmit={(e) => {
        e.preventDefault();
        void act("generate", async () => {
          const answer = members(await callChannel("cover:generate", {
            count: draft.count,
            titleMode: draft.titleMode,
            titles: draft.titles.split("\n").map((t) => t.trim()).filter((t) => t !== "").map((text, i) => ({ text, type: i === 0 ? "main" : "sub" })),
            titlePrompt: draft.titlePrompt || undefined,
            templateName: draft.templateName || undefined,
            styleHint: draft.styleHint || undefined,
            titleGuide: draft.titleGuide || undefined,
            allowPlaceholderFallback: draft.allowPlaceholderFallback,
          }));
          const latest = listOf(answer.assets, readCover);
          coverStore.update((s) => ({ ...s, latest }));
          await loadCovers();
          return `已生成 ${latest.length} 张封面`;
        });
      }}>
        <div class="subjects-row">
          <label><input type="radio" name="title-mode" checked={draft.titleMode === "titles"} onChange={() => set("titleMode", "titles")} /> 标题组</label>
          <label><input type="radio" name="title-mode" checked={draft.titleMode === "prompt"} onChange={() => set("titleMode", "prompt")} /> 标题方向</label>
        </div>
        {draft.titleMode === "titles"
          ? <textarea aria-label="封面标题" rows={3} value={draft.titles} placeholder="每行一个标题，第一行是主标题" onInput={(e) => set("titles", e.currentTarget.value)} />
          : <textarea aria-label="标题方向" rows={3} value={draft.titlePrompt} placeholder="描述想要的标题方向" onInput={(e) => set("titlePrompt", e.currentTarget.value)} />}
        <div class="subjects-row">
          <label>数量 <input type="number" aria-label="封面数量" min={1} max={4} value={draft.count}
                           onInput={(e) => set("count", Math.max(1, Math.min(4, Number(e.currentTarget.value) || 1)))} /></label>
          <input type="text" aria-label="模板名称" value={draft.templateName} placeholder="模板名称" onInput={(e) => set("templateName", e.currentTarget.value)} />
        </div>
        <input type="text" aria-label="风格参考" value={draft.styleHint} placeholder="模板风格参考" onInput={(e) => set("styleHint", e.currentTarget.value)} />
        <input type="text" aria-label="标题风格" value={draft.titleGuide} placeholder="标题风格参考" onInput={(e) => set("titleGuide", e.currentTarget.value)} />
        <label><input type="checkbox" aria-label="允许占位图" checked={draft.allowPlaceholderFallback}
                      onChange={(e) => set("allowPlaceholderFallback", e.currentTarget.checked)} /> 没有生图服务时生成本地占位图</label>
        <button type="submit" class="subjects-primary" disabled={state.busy.generate === true}>
          {state.busy.generate ? "生成中…" : "生成"}
        </button>
      </form>
      <Notice state={state} section="generate" />
    </section>
  );
}

function Templates({ state, draft, setDraft }: { state: CoverState; draft: Draft; setDraft: DraftSetter }) {
  const [name, setName] = useState("");
  return (
    <section class="covers-templates">
      <h3>封面模板</h3>
      {state.templates.length === 0 ? <p class="muted">还没有模板</p> : (
        <ul class="subjects-categories">
          {state.templates.map((t) => (
            <li key={t.id} class="subjects-category-item covers-template" data-template-id={t.id}>
              <span class="subjects-category-name">{t.name}（{t.count} 张 · {t.model}）</span>
              <button type="button" onClick={() => setDraft((d) => ({ ...d, templateName: t.name, styleHint: t.styleHint, titleGuide: t.titleGuide, count: t.count }))}>使用</button>
              <button type="button" onClick={() => void act("templates", async () => {
                await callChannel("cover:templates:delete", { templateId: t.id });
                await loadTemplates();
                return "已删除模板";
              })}>删除模板</button>
            </li>
          ))}
        </ul>
      )}
      <form class="subjects-row" onSubmit={(e) => {
        e.preventDefault();
        void act("templates", async () => {
          await callChannel("cover:templates:save", { template: { name, styleHint: draft.styleHint, titleGuide: draft.titleGuide, count: draft.count } });
          await loadTemplates();
          setName("");
          return "已保存模板";
        });
      }}>
        <input type="text" aria-label="新模板名称" value={name} placeholder="把当前设置存为模板" onInput={(e) => setName(e.currentTarget.value)} />
        <button type="submit" disabled={state.busy.templates === true}>保存模板</button>
      </form>
      <Notice state={state} section="templates" />
    </section>
  );
}

function CoversView() {
  const state = useLiveStore(coverStore);
  const [draft, setDraft] = useState<Draft>({ titles: "", titleMode: "titles", titlePrompt: "", count: 1, templateName: "",
    styleHint: "", titleGuide: "", allowPlaceholderFallback: false });
  return (
    <div class="subjects covers">
      <div class="subjects-main">
        <h3>本次结果</h3>
        <div class="covers-latest"><CoverGrid covers={state.latest} empty="还没有生成" /></div>
        <h3>全部封面</h3>
        <Notice state={state} section="list" />
        <div class="covers-all"><CoverGrid covers={state.covers} empty="还没有封面" /></div>
      </div>
      <aside class="subjects-side">
        <GenerateForm state={state} draft={draft} setDraft={setDraft} />
        <Templates state={state} draft={draft} setDraft={setDraft} />
      </aside>
    </div>
  );
}

export function renderCovers(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<CoversView />, root);
  void act("list", async () => { await Promise.all([loadCovers(), loadTemplates()]); return null; });
  return () => render(null, root);
}
