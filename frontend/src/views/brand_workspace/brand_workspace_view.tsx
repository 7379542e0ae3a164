// The 品牌 view (its 采集, 初始化 and 达人 tabs in brand_tabs.tsx): the primary brand (name, description, images picked as
// files and sent as data URLs, whether it is set up yet) and its products,
// each with a form for its name, description, images and SKU table (option
// path, price as text), its detail pages and its asset groups, with the
// thumbnails of their images. A refused save shows "保存失败：" and the
// back end's text, and the form keeps what was typed.
import { render } from "preact";
import { listen } from "../../bridge";
import { useState } from "preact/hooks";
import { assetUrlOf, readAsDataUrl } from "../../components/asset_url";
import { Field } from "../../components/field";
import { FilePick } from "../../components/file_pick";
import { useDraft } from "../draft";
import { useLiveStore } from "../live_store";
import { platformWord } from "../words";
import { millisText } from "../time_text";
import {
  brandWorkspaceStore, imagesPayload, refreshBrandWorkspace, saveAssetGroup, saveBrand, saveDetailPage, saveProduct,
  type AssetRef, type BrandSection, type BrandWorkspaceState, type FormImage, type Product,
} from "./brand_workspace_store";
import { refreshDraft } from "./brand_draft_store";
import { CapturesTab, CreatorsTab, InitializationTab } from "./brand_tabs";
import { productDistinctions } from "./product_names";
import { refreshCreators } from "./creators_store";
import "./brand_workspace.css";

const unnamedBrand = "未命名品牌";

function Notice({ state, section }: { state: BrandWorkspaceState; section: BrandSection }) {
  const notice = state.notices[section];
  if (!notice) return null;
  return <p class={`brand-notice ${notice.error ? "error" : "muted"}`} data-section={section}>{notice.text}</p>;
}

function Thumbs({ refs }: { refs: AssetRef[] }) {
  if (refs.length === 0) return null;
  return (
    <div class="brand-thumbs">
      {refs.map((r) => {
        const url = assetUrlOf(r.path);
        return <figure key={r.id} class="brand-thumb" title={r.path}>{url ? <img src={url} alt={r.role} /> : <span>{r.path}</span>}</figure>;
      })}
    </div>
  );
}

const keptImages = (refs: AssetRef[]): FormImage[] => refs.map((r) => ({ kind: "kept", id: r.id, path: r.path, role: r.role }));

function ImagePicker({ images, setImages, label }: { images: FormImage[]; setImages: (f: (c: FormImage[]) => FormImage[]) => void; label: string }) {
  const pick = async (files: FileList | null) => {
    if (!files) return;
    const added: FormImage[] = [];
    for (const file of Array.from(files)) added.push({ kind: "new", name: file.name, dataUrl: await readAsDataUrl(file) });
    setImages((current) => [...current, ...added]);
  };
  return (
    <div class="brand-images">
      <div class="brand-thumbs">
        {images.map((image, index) => {
          const url = image.kind === "new" ? image.dataUrl : assetUrlOf(image.path);
          return (
            <figure key={index} class="brand-thumb">
              {url ? <img src={url} alt={image.kind === "new" ? image.name : image.role} /> : <span>{image.kind === "kept" ? image.path : image.name}</span>}
              <button type="button" onClick={() => setImages((c) => c.filter((_, i) => i !== index))}>移除</button>
            </figure>
          );
        })}
      </div>
      <Field label={label}>
        <FilePick label={label} accept="image/*" multiple chosen={images.length > 0 ? `已选 ${images.length} 张` : ""}
                  onPick={(input) => { void pick(input.files); input.value = ""; }} />
      </Field>
    </div>
  );
}

function BrandTab({ state }: { state: BrandWorkspaceState }) {
  const brand = state.brand;
  const identity = [brand?.id, brand?.name, brand?.description, brand?.assets.length];
  const [name, setName] = useDraft(brand && brand.name !== unnamedBrand ? brand.name : "", identity);
  const [description, setDescription] = useDraft(brand?.description ?? "", identity);
  const [images, setImages] = useDraft<FormImage[]>(keptImages(brand?.assets ?? []), identity);
  const ready = brand !== null && (state.products.length > 0 || brand.assets.length > 0 || (brand.name.trim() !== "" && brand.name !== unnamedBrand));
  return (
    <section class="brand-section">
      <p class="brand-status" data-status={ready ? "brand_ready" : "brand_uninitialized"}>
        {ready ? `品牌已设置 · ${state.products.length} 个商品 · ${brand?.assets.length ?? 0} 张品牌图片` : "品牌尚未设置：填写品牌名称后保存，浏览器采集插件即可把商品存入这里"}
      </p>
      <form class="brand-form" onSubmit={async (e) => {
        e.preventDefault();
        await saveBrand({ name, description, images: imagesPayload(images) });
      }}>
        <Field label="品牌名称"><input type="text" aria-label="品牌名称" value={name} onInput={(e) => setName(e.currentTarget.value)} /></Field>
        <Field label="品牌描述" wide><textarea aria-label="品牌描述" rows={3} value={description} onInput={(e) => setDescription(e.currentTarget.value)} /></Field>
        <ImagePicker images={images} setImages={setImages} label="品牌图片" />
        <button type="submit" class="brand-primary" disabled={state.busy["save:brand"] === true}>保存品牌</button>
      </form>
      <Notice state={state} section="brand" />
    </section>
  );
}

interface SkuRow { id: string; name: string; optionPath: string; price: string; currency: string; stockText: string }
const emptySku = (): SkuRow => ({ id: "", name: "", optionPath: "", price: "", currency: "", stockText: "" });

function ProductForm({ state, product, onSaved }: { state: BrandWorkspaceState; product: Product | null; onSaved: (id: string) => void }) {
  const identity = [product?.id, product?.updatedAt];
  const [name, setName] = useDraft(product?.name ?? "", identity);
  const [description, setDescription] = useDraft(product?.description ?? "", identity);
  const [images, setImages] = useDraft<FormImage[]>(keptImages(product?.assets ?? []), identity);
  const [skus, setSkus] = useDraft<SkuRow[]>(
    product ? product.skus.map((s) => ({ id: s.id, name: s.name, optionPath: s.optionPath.join(" / "), price: s.price, currency: s.currency, stockText: s.stockText })) : [],
    identity);
  const edit = (index: number, key: keyof SkuRow, value: string) =>
    setSkus((rows) => rows.map((row, i) => (i === index ? { ...row, [key]: value } : row)));
  const submit = async (e: Event) => {
    e.preventDefault();
    const payload: Record<string, unknown> = {
      name, description, images: imagesPayload(images),
      skus: skus.map((row) => ({
        ...(row.id ? { id: row.id } : {}), name: row.name,
        optionPath: row.optionPath.split("/").map((p) => p.trim()).filter((p) => p !== ""),
        price: row.price, currency: row.currency, stockText: row.stockText,
      })),
    };
    if (product) payload.id = product.id;
    const id = await saveProduct(payload);
    if (id) onSaved(id);
  };
  return (
    <form class="brand-form" onSubmit={submit} data-product-form={product?.id ?? "new"}>
      <h3>{product ? `编辑商品：${product.name}` : "新建商品"}</h3>
      <Field label="商品名称"><input type="text" aria-label="商品名称" value={name} onInput={(e) => setName(e.currentTarget.value)} /></Field>
      <Field label="商品描述" wide><textarea aria-label="商品描述" rows={2} value={description} onInput={(e) => setDescription(e.currentTarget.value)} /></Field>
      <ImagePicker images={images} setImages={setImages} label="商品图片" />
      <table class="brand-skus">
        <thead><tr><th>SKU 名称</th><th>选项路径（用 / 分隔）</th><th>价格</th><th>币种</th><th>库存</th><th /></tr></thead>
        <tbody>
          {skus.map((row, index) => (
            <tr key={index} data-sku-row={index}>
              <td><input type="text" aria-label="SKU 名称" value={row.name} onInput={(e) => edit(index, "name", e.currentTarget.value)} /></td>
              <td><input type="text" aria-label="选项路径" value={row.optionPath} onInput={(e) => edit(index, "optionPath", e.currentTarget.value)} /></td>
              <td><input type="text" aria-label="价格" value={row.price} onInput={(e) => edit(index, "price", e.currentTarget.value)} /></td>
              <td><input type="text" aria-label="币种" value={row.currency} onInput={(e) => edit(index, "currency", e.currentTarget.value)} /></td>
              <td><input type="text" aria-label="库存" value={row.stockText} onInput={(e) => edit(index, "stockText", e.currentTarget.value)} /></td>
              <td><button type="button" onClick={() => setSkus((rows) => rows.filter((_, i) => i !== index))}>删除</button></td>
            </tr>
          ))}
        </tbody>
      </table>
      <div class="brand-row">
        <button type="button" onClick={() => setSkus((rows) => [...rows, emptySku()])}>添加 SKU</button>
        <button type="submit" class="brand-primary" disabled={state.busy["save:product"] === true}>保存商品</button>
      </div>
      <Notice state={state} section="product" />
    </form>
  );
}

function DetailPageForm({ state, product }: { state: BrandWorkspaceState; product: Product }) {
  const [platform, setPlatform] = useState("");
  const [market, setMarket] = useState("");
  const [locale, setLocale] = useState("");
  const [title, setTitle] = useState("");
  const [images, setImages] = useState<FormImage[]>([]);
  return (
    <form class="brand-form brand-subform" onSubmit={async (e) => {
      e.preventDefault();
      const saved = await saveDetailPage({ productId: product.id, platform, market, locale, title, images: imagesPayload(images) });
      if (saved !== null) { setTitle(""); setImages([]); }
    }}>
      <h4>保存详情页</h4>
      <div class="brand-row">
        <Field label="电商平台"><input type="text" aria-label="电商平台" value={platform} onInput={(e) => setPlatform(e.currentTarget.value)} /></Field>
        <Field label="市场"><input type="text" aria-label="详情页市场" value={market} onInput={(e) => setMarket(e.currentTarget.value)} /></Field>
        <Field label="语言"><input type="text" aria-label="详情页语言" value={locale} onInput={(e) => setLocale(e.currentTarget.value)} /></Field>
        <Field label="标题"><input type="text" aria-label="详情页标题" value={title} onInput={(e) => setTitle(e.currentTarget.value)} /></Field>
      </div>
      <ImagePicker images={images} setImages={setImages} label="详情页图片" />
      <button type="submit" disabled={state.busy["save:page"] === true}>保存详情页</button>
      <Notice state={state} section="page" />
    </form>
  );
}

function AssetGroupForm({ state, product }: { state: BrandWorkspaceState; product: Product }) {
  const [contentType, setContentType] = useState("");
  const [platform, setPlatform] = useState("");
  const [title, setTitle] = useState("");
  const [images, setImages] = useState<FormImage[]>([]);
  return (
    <form class="brand-form brand-subform" onSubmit={async (e) => {
      e.preventDefault();
      const saved = await saveAssetGroup({ productId: product.id, contentType, platform, title, assets: imagesPayload(images) });
      if (saved !== null) { setTitle(""); setImages([]); }
    }}>
      <h4>保存素材组</h4>
      <div class="brand-row">
        <Field label="素材类型"><input type="text" aria-label="素材类型" value={contentType} onInput={(e) => setContentType(e.currentTarget.value)} /></Field>
        <Field label="平台"><input type="text" aria-label="素材组平台" value={platform} onInput={(e) => setPlatform(e.currentTarget.value)} /></Field>
        <Field label="标题"><input type="text" aria-label="素材组标题" value={title} onInput={(e) => setTitle(e.currentTarget.value)} /></Field>
      </div>
      <ImagePicker images={images} setImages={setImages} label="素材组图片" />
      <button type="submit" disabled={state.busy["save:group"] === true}>保存素材组</button>
      <Notice state={state} section="group" />
    </form>
  );
}

function ProductDetail({ state, product }: { state: BrandWorkspaceState; product: Product }) {
  return (
    <div class="brand-detail">
      {product.updatedAt && <p class="muted brand-context">更新于 {millisText(product.updatedAt)}</p>}
      <h4>详情页</h4>
      {product.detailPages.length === 0 ? <p class="muted">还没有详情页</p> : (
        <ul class="brand-sublist">
          {product.detailPages.map((d) => (
            <li key={d.id} data-detail-page={d.id}>
              <span>{platformWord(d.platform)}{d.market ? ` · ${d.market}` : ""}{d.locale ? ` · ${d.locale}` : ""}{d.title ? ` · ${d.title}` : ""}</span>
              <Thumbs refs={product.detailPageAssets[d.id] ?? []} />
            </li>
          ))}
        </ul>
      )}
      <h4>素材组</h4>
      {product.assetGroups.length === 0 ? <p class="muted">还没有素材组</p> : (
        <ul class="brand-sublist">
          {product.assetGroups.map((g) => (
            <li key={g.id} data-asset-group={g.id}>
              <span>{g.contentType}{g.platform ? ` · ${platformWord(g.platform)}` : ""}{g.title ? ` · ${g.title}` : ""}</span>
              <Thumbs refs={product.assetGroupAssets[g.id] ?? []} />
            </li>
          ))}
        </ul>
      )}
      <DetailPageForm state={state} product={product} />
      <AssetGroupForm state={state} product={product} />
    </div>
  );
}

function ProductsTab({ state }: { state: BrandWorkspaceState }) {
  const [selected, setSelected] = useState<string | null>(null);
  const distinctions = productDistinctions(state.products, state.bundles);
  const product = state.products.find((p) => p.id === selected) ?? null;
  return (
    <section class="brand-section brand-products">
      <div class="brand-list">
        <button type="button" class={selected === null ? "brand-primary" : ""} onClick={() => setSelected(null)}>新建商品</button>
        <Notice state={state} section="products" />
        {state.products.length === 0 ? <p class="muted">还没有商品</p> : (
          <ul>
            {state.products.map((p) => (
              <li key={p.id} data-product-id={p.id} class={p.id === selected ? "selected" : ""}>
                <button type="button" class="brand-product-item" onClick={() => setSelected(p.id)}>
                  <span class="brand-product-name">{p.name}</span>
                  {distinctions.get(p.id) && <span class="muted brand-product-told">{distinctions.get(p.id)}</span>}
                  <span class="muted">{p.skus.length} 个 SKU · {p.assets.length} 张图片</span>
                </button>
                <Thumbs refs={p.assets.slice(0, 3)} />
                {p.skus.length > 0 && (
                  <ul class="brand-sku-summary">
                    {p.skus.map((s) => (
                      <li key={s.id} data-sku-id={s.id}>
                        {s.name}{s.optionPath.length > 0 ? `（${s.optionPath.join(" / ")}）` : ""}{s.price ? ` · ${s.currency ? `${s.currency} ` : ""}${s.price}` : ""}{s.stockText ? ` · 库存 ${s.stockText}` : ""}
                        <Thumbs refs={p.skuAssets[s.id] ?? []} />
                      </li>
                    ))}
                  </ul>
                )}
              </li>
            ))}
          </ul>
        )}
      </div>
      <div class="brand-editor">
        <ProductForm key={product?.id ?? "new"} state={state} product={product} onSaved={(id) => setSelected(id)} />
        {product && <ProductDetail state={state} product={product} />}
      </div>
    </section>
  );
}

type Tab = "brand" | "products" | "captures" | "init" | "creators";
const tabs: [Tab, string][] = [["brand", "品牌"], ["products", "商品"], ["captures", "采集"], ["init", "初始化"], ["creators", "达人"]];

function BrandWorkspaceView() {
  const state = useLiveStore(brandWorkspaceStore);
  const [tab, setTab] = useState<Tab>("brand");
  const open = (next: Tab) => {
    setTab(next);
    if (next === "init") void refreshDraft();
    if (next === "creators") void refreshCreators();
  };
  const body = !state.loaded ? <p class="muted">正在读取品牌工作区…</p>
    : tab === "brand" ? <BrandTab state={state} />
    : tab === "products" ? <ProductsTab state={state} />
    : tab === "captures" ? <CapturesTab state={state} bundles={state.bundles} />
    : tab === "init" ? <InitializationTab />
    : <CreatorsTab />;
  return (
    <div class="brand-workspace">
      <div class="brand-tabs" role="tablist">
        {tabs.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => open(id)}>{label}</button>
        ))}
      </div>
      {body}
      {!state.loaded && <Notice state={state} section="products" />}
    </div>
  );
}

// Mounts the view into `root`; the answer unmounts it again.
export function renderBrandWorkspace(root: HTMLElement): () => void {
  root.replaceChildren();
  render(<BrandWorkspaceView />, root);
  void refreshBrandWorkspace();
  // A capture stored while the view is open shows at once.
  const unlisten = listen("brand-workspace:changed", () => void refreshBrandWorkspace());
  return () => {
    unlisten();
    render(null, root);
  };
}
