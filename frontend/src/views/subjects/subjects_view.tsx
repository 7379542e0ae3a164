// The Subjects view ("主体"): the subject library's products, brands and
// people with their pictures, a search with a category filter, a form that
// creates or edits a subject (name, category, description, tags,
// attributes, up to five images and a voice or video sample picked as
// files, a brand and SKUs for products), deleting after a confirmation, and
// the categories created, renamed and deleted. Every refusal is shown as
// the back end wrote it; pictures come only through the asset scheme.
import { render } from "preact";
import { useState } from "preact/hooks";
import { assetUrlOf, readAsDataUrl } from "../../components/asset_url";
import { useLiveStore } from "../live_store";
import {
  categoryName, createCategory, deleteCategory, deleteSubject, refresh, renameCategory, saveSubject, setSearch,
  subjectsStore, type Subject, type SubjectsState,
} from "./subjects_store";
import { FilePick } from "../../components/file_pick";
import "./subjects.css";

const maxImages = 5;

function Notice({ state, section }: { state: SubjectsState; section: string }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`subjects-notice ${notice.error ? "error" : "muted"}`}>{notice.text}</p>;
}

// One picture of the form: kept from the stored subject, or a chosen file.
type ImageEntry = { kind: "kept"; relativePath: string; preview: string | null } | { kind: "new"; name: string; dataUrl: string };
type Sample = { kind: "kept"; relativePath: string } | { kind: "new"; name: string; dataUrl: string } | null;

function SubjectForm({ state, editing, onDone }: { state: SubjectsState; editing: Subject | null; onDone: () => void }) {
  const [name, setName] = useState(editing?.name ?? "");
  const [categoryId, setCategoryId] = useState(editing?.categoryId ?? "");
  const [description, setDescription] = useState(editing?.description ?? "");
  const [tags, setTags] = useState(editing?.tags.join(", ") ?? "");
  const [attributes, setAttributes] = useState(editing?.attributes.map((a) => `${a.key}=${a.value}`).join("\n") ?? "");
  const [brandId, setBrandId] = useState(editing?.brandId ?? "");
  const [skus, setSkus] = useState(editing?.skus.map((k) => k.name).join("\n") ?? "");
  const [images, setImages] = useState<ImageEntry[]>(
    editing ? editing.imagePaths.map((p, i) => ({ kind: "kept", relativePath: p, preview: assetUrlOf(editing.absoluteImagePaths[i]) })) : []);
  const [voice, setVoice] = useState<Sample>(editing?.voicePath ? { kind: "kept", relativePath: editing.voicePath } : null);
  const [video, setVideo] = useState<Sample>(editing?.videoPath ? { kind: "kept", relativePath: editing.videoPath } : null);
  const [pickError, setPickError] = useState("");
  const isProduct = categoryName(state, categoryId || null) === "商品";
  const brands = state.subjects.filter((s) => categoryName(state, s.categoryId) === "品牌");

  const pickImages = async (files: FileList | null) => {
    if (!files) return;
    const chosen = Array.from(files);
    if (images.length + chosen.length > maxImages) {
      setPickError(`最多只能保存 ${maxImages} 张图片`);
      return;
    }
    setPickError("");
    const added: ImageEntry[] = [];
    for (const file of chosen) added.push({ kind: "new", name: file.name, dataUrl: await readAsDataUrl(file) });
    setImages((current) => [...current, ...added]);
  };
  const pickSample = async (files: FileList | null, set: (s: Sample) => void) => {
    const file = files?.[0];
    if (file) set({ kind: "new", name: file.name, dataUrl: await readAsDataUrl(file) });
  };
  const sampleValue = (s: Sample) =>
    s === null ? undefined : s.kind === "kept" ? { relativePath: s.relativePath } : { dataUrl: s.dataUrl, name: s.name };

  const submit = async (event: Event) => {
    event.preventDefault();
    const payload: Record<string, unknown> = {
      name,
      categoryId: categoryId || undefined,
      description: description || undefined,
      tags: tags.split(/[,，]/).map((t) => t.trim()).filter((t) => t !== ""),
      attributes: attributes.split("\n").filter((l) => l.trim() !== "").map((line) => {
        const at = line.indexOf("=");
        return at < 0 ? { key: line.trim(), value: "" } : { key: line.slice(0, at).trim(), value: line.slice(at + 1).trim() };
      }),
      images: images.map((i) => (i.kind === "kept" ? { relativePath: i.relativePath } : { dataUrl: i.dataUrl, name: i.name })),
      voice: sampleValue(voice),
      video: sampleValue(video),
      brandId: brandId || undefined,
      skus: skus.split("\n").map((l) => l.trim()).filter((l) => l !== "").map((skuName) => ({
        id: editing?.skus.find((k) => k.name === skuName)?.id ?? "", name: skuName, attributes: [],
      })),
    };
    if (editing) payload.id = editing.id;
    if (await saveSubject(editing !== null, payload)) onDone();
  };

  return (
    <section class="subjects-form">
      <h3>{editing ? "编辑主体" : "新建主体"}</h3>
      <form onSubmit={submit}>
        <input type="text" aria-label="主体名称" value={name} placeholder="名称" onInput={(e) => setName(e.currentTarget.value)} />
        <select aria-label="主体分类" value={categoryId} onChange={(e) => setCategoryId(e.currentTarget.value)}>
          <option value="">（无分类）</option>
          {state.categories.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
        </select>
        <textarea aria-label="主体描述" rows={2} value={description} placeholder="描述" onInput={(e) => setDescription(e.currentTarget.value)} />
        <input type="text" aria-label="主体标签" value={tags} placeholder="标签，用逗号分隔" onInput={(e) => setTags(e.currentTarget.value)} />
        <textarea aria-label="主体属性" rows={2} value={attributes} placeholder="属性，每行一个：键=值" onInput={(e) => setAttributes(e.currentTarget.value)} />
        <div class="subjects-images">
          {images.map((image, index) => (
            <figure key={index} class="subjects-image">
              {image.kind === "new" ? <img src={image.dataUrl} alt={image.name} /> : image.preview ? <img src={image.preview} alt={image.relativePath} /> : <span>{image.relativePath}</span>}
              <button type="button" onClick={() => setImages((current) => current.filter((_, i) => i !== index))}>移除</button>
            </figure>
          ))}
        </div>
        <div class="subjects-file">图片（最多 {maxImages} 张）
          <FilePick label="主体图片" accept="image/*" multiple disabled={images.length >= maxImages}
                    chosen={images.length > 0 ? `已选 ${images.length} 张` : ""}
                    onPick={(input) => { void pickImages(input.files); input.value = ""; }} />
        </div>
        {pickError && <p class="subjects-notice error">{pickError}</p>}
        <div class="subjects-file">声音样本
          <FilePick label="声音样本" accept="audio/*" chosen={voice ? (voice.kind === "kept" ? voice.relativePath : voice.name) : ""}
                    onPick={(input) => void pickSample(input.files, setVoice)} />
        </div>
        {voice && <button type="button" onClick={() => setVoice(null)}>移除声音样本</button>}
        <div class="subjects-file">视频
          <FilePick label="主体视频" accept="video/*" chosen={video ? (video.kind === "kept" ? video.relativePath : video.name) : ""}
                    onPick={(input) => void pickSample(input.files, setVideo)} />
        </div>
        {video && <button type="button" onClick={() => setVideo(null)}>移除视频</button>}
        {isProduct && (
          <>
            <select aria-label="所属品牌" value={brandId} onChange={(e) => setBrandId(e.currentTarget.value)}>
              <option value="">（不绑定品牌）</option>
              {brands.map((b) => <option key={b.id} value={b.id}>{b.name}</option>)}
            </select>
            <textarea aria-label="SKU" rows={2} value={skus} placeholder="SKU，每行一个名称" onInput={(e) => setSkus(e.currentTarget.value)} />
          </>
        )}
        <div class="subjects-row">
          <button type="submit" class="subjects-primary" disabled={state.busy.save === true}>{editing ? "保存修改" : "创建主体"}</button>
          {editing && <button type="button" onClick={onDone}>取消编辑</button>}
        </div>
      </form>
      <Notice state={state} section="form" />
    </section>
  );
}

function SubjectItem({ state, subject, onEdit }: { state: SubjectsState; subject: Subject; onEdit: (s: Subject) => void }) {
  const [confirming, setConfirming] = useState(false);
  const preview = assetUrlOf(subject.absoluteImagePaths[0]);
  const brand = subject.brandId ? state.subjects.find((s) => s.id === subject.brandId)?.name ?? subject.brandId : null;
  return (
    <li class="subjects-item" data-subject-id={subject.id}>
      <div class="subjects-preview">{preview ? <img src={preview} alt={subject.name} /> : <span>无图片</span>}</div>
      <div class="subjects-body">
        <div class="subjects-name">{subject.name}</div>
        <div class="subjects-meta">
          <span class="subjects-category">{categoryName(state, subject.categoryId) || "无分类"}</span>
          {brand && <span class="subjects-brand">品牌 {brand}</span>}
          {subject.tags.map((t) => <span key={t} class="subjects-tag">{t}</span>)}
          <span>{subject.imagePaths.length} 张图片</span>
          {subject.skus.length > 0 && <span>SKU {subject.skus.map((k) => k.name).join("、")}</span>}
        </div>
        {subject.description && <div class="subjects-description">{subject.description}</div>}
        <div class="subjects-actions">
          <button type="button" onClick={() => onEdit(subject)}>编辑</button>
          {!confirming ? <button type="button" onClick={() => setConfirming(true)}>删除</button> : (
            <span class="subjects-confirm">
              确定删除“{subject.name}”及其文件？
              <button type="button" class="subjects-danger" disabled={state.busy[`delete:${subject.id}`] === true}
                      onClick={async () => { await deleteSubject(subject.id); setConfirming(false); }}>确定删除</button>
              <button type="button" onClick={() => setConfirming(false)}>取消</button>
            </span>
          )}
        </div>
      </div>
    </li>
  );
}

function Categories({ state }: { state: SubjectsState }) {
  const [draft, setDraft] = useState("");
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  return (
    <section class="subjects-categories">
      <h3>分类</h3>
      <ul>
        {state.categories.map((c) => (
          <li key={c.id} class="subjects-category-item">
            {renaming?.id === c.id ? (
              <>
                <input type="text" aria-label="分类新名称" value={renaming.name} onInput={(e) => setRenaming({ id: c.id, name: e.currentTarget.value })} />
                <button type="button" onClick={async () => { if (await renameCategory(c.id, renaming.name)) setRenaming(null); }}>保存</button>
                <button type="button" onClick={() => setRenaming(null)}>取消</button>
              </>
            ) : (
              <>
                <span class="subjects-category-name">{c.name}</span>
                <button type="button" onClick={() => setRenaming({ id: c.id, name: c.name })}>重命名</button>
                <button type="button" onClick={() => void deleteCategory(c.id)}>删除分类</button>
              </>
            )}
          </li>
        ))}
      </ul>
      <form class="subjects-row" onSubmit={async (e) => { e.preventDefault(); if (await createCategory(draft)) setDraft(""); }}>
        <input type="text" aria-label="新分类名称" value={draft} placeholder="新分类名称" onInput={(e) => setDraft(e.currentTarget.value)} />
        <button type="submit" disabled={state.busy.category === true}>添加分类</button>
      </form>
      <Notice state={state} section="categories" />
    </section>
  );
}

function SubjectsView() {
  const state = useLiveStore(subjectsStore);
  const [editing, setEditing] = useState<Subject | null>(null);
  const [saved, setSaved] = useState(0);
  const [query, setQuery] = useState(state.query);
  return (
    <div class="subjects">
      <div class="subjects-main">
        <form class="subjects-row subjects-search" onSubmit={(e) => { e.preventDefault(); void setSearch(query, state.categoryFilter); }}>
          <input type="search" aria-label="搜索主体" value={query} placeholder="搜索名称、描述或标签" onInput={(e) => setQuery(e.currentTarget.value)} />
          <select aria-label="按分类筛选" value={state.categoryFilter} onChange={(e) => void setSearch(query, e.currentTarget.value)}>
            <option value="">全部分类</option>
            {state.categories.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
          </select>
          <button type="submit">搜索</button>
        </form>
        <Notice state={state} section="list" />
        {state.subjects.length === 0 ? <p class="muted">还没有主体</p> : (
          <ul class="subjects-list">
            {state.subjects.map((s) => <SubjectItem key={s.id} state={state} subject={s} onEdit={setEditing} />)}
          </ul>
        )}
      </div>
      <aside class="subjects-side">
        {/* A subject saved leaves an empty form behind: the one just created is not offered again. */}
        <SubjectForm key={editing ? editing.id : `new-${saved}`} state={state} editing={editing}
                     onDone={() => { setEditing(null); setSaved((count) => count + 1); }} />
        <Categories state={state} />
      </aside>
    </div>
  );
}

// Mounts the view into `root`; the answer unmounts it again.
export function renderSubjects(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<SubjectsView />, root);
  void refresh();
  return () => render(null, root);
}
