// The brand workspace as the 品牌 view shows it: the primary brand with its
// images and its products (SKUs, detail pages, asset groups, images), and
// the channels that save them. A refused save keeps its text as the notice
// of the form that asked, after "保存失败：".
import { callChannel, members, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { sectionActions, type SectionState } from "../section_state";

export interface AssetRef { id: string; path: string; role: string }
export interface Sku {
  id: string; name: string; variantText: string; optionPath: string[];
  price: string; currency: string; stockText: string; externalModelId: string;
}
export interface DetailPage { id: string; platform: string; market: string; locale: string; title: string }
export interface AssetGroup { id: string; contentType: string; platform: string; market: string; locale: string; title: string }
export interface Product {
  id: string; name: string; description: string; contextPath: string; updatedAt: string;
  assets: AssetRef[]; skus: Sku[]; skuAssets: Record<string, AssetRef[]>;
  detailPages: DetailPage[]; detailPageAssets: Record<string, AssetRef[]>;
  assetGroups: AssetGroup[]; assetGroupAssets: Record<string, AssetRef[]>;
}
export interface Brand { id: string; name: string; description: string; assets: AssetRef[] }

export type BrandSection = "brand" | "products" | "product" | "page" | "group";

export interface BrandWorkspaceState extends SectionState<BrandSection> {
  loaded: boolean;
  brand: Brand | null;
  products: Product[];
  // The product bundles as answered, for the capture tab.
  bundles: unknown[];
}

export const brandWorkspaceStore = liveStore<BrandWorkspaceState>({
  loaded: false, brand: null, products: [], bundles: [], notices: {}, busy: {},
});

const optional = (value: unknown) => (typeof value === "string" ? value : "");
const refs = (value: unknown): AssetRef[] =>
  Array.isArray(value) ? value.map((r) => ({ id: textOf(members(r).id), path: textOf(members(r).path), role: textOf(members(r).role) })) : [];
const refMap = (value: unknown): Record<string, AssetRef[]> => {
  const out: Record<string, AssetRef[]> = {};
  for (const [key, list] of Object.entries(members(value))) out[key] = refs(list);
  return out;
};

function readProduct(value: unknown): Product {
  const b = members(value);
  const p = members(b.product);
  const list = (v: unknown) => (Array.isArray(v) ? v : []);
  return {
    id: textOf(p.id), name: textOf(p.name), description: optional(p.description), contextPath: textOf(b.contextPath),
    updatedAt: textOf(p.updatedAt), assets: refs(b.assets),
    skus: list(b.skus).map((s) => {
      const k = members(s);
      return {
        id: textOf(k.id), name: textOf(k.name), variantText: textOf(k.variantText), optionPath: textsOf(k.optionPath),
        price: optional(k.price), currency: optional(k.currency), stockText: optional(k.stockText),
        externalModelId: optional(k.externalModelId),
      };
    }),
    skuAssets: refMap(b.skuAssets),
    detailPages: list(b.detailPages).map((d) => {
      const g = members(d);
      return { id: textOf(g.id), platform: textOf(g.platform), market: textOf(g.market), locale: textOf(g.locale), title: optional(g.title) };
    }),
    detailPageAssets: refMap(b.detailPageAssets),
    assetGroups: list(b.assetGroups).map((d) => {
      const g = members(d);
      return {
        id: textOf(g.id), contentType: textOf(g.contentType), platform: textOf(g.platform), market: textOf(g.market),
        locale: textOf(g.locale), title: optional(g.title),
      };
    }),
    assetGroupAssets: refMap(b.assetGroupAssets),
  };
}

const { attempt, notify } = sectionActions<BrandSection, BrandWorkspaceState>(brandWorkspaceStore);

function apply(list: unknown): void {
  const answer = members(list);
  const bundle = members(answer.brand);
  const brand = answer.brand
    ? { id: textOf(members(bundle.brand).id), name: textOf(members(bundle.brand).name),
        description: optional(members(bundle.brand).description), assets: refs(bundle.assets) }
    : null;
  const products = Array.isArray(answer.products) ? answer.products.map(readProduct) : [];
  const bundles = Array.isArray(answer.products) ? answer.products : [];
  brandWorkspaceStore.update((s) => ({ ...s, loaded: true, brand, products, bundles }));
}

export async function refreshBrandWorkspace(): Promise<void> {
  await attempt("products", "refresh", async () => apply(await callChannel("brand-workspace:list")));
}

// Saves through `channel`; true when stored. A refusal stays the form's
// notice, the form keeps what was typed.
async function save(section: BrandSection, channel: string, payload: unknown, done: string): Promise<unknown> {
  const answer = await attempt(section, `save:${section}`, async () => {
    try {
      const reply = await callChannel(channel, payload);
      await refreshBrandWorkspace();
      return reply ?? true;
    } catch (error) {
      throw new Error(`保存失败：${error instanceof Error ? error.message : String(error)}`);
    }
  });
  if (answer !== null) notify(section, done);
  return answer;
}

export interface ImageEntry { kind: "kept"; path: string; id: string; role: string }
export interface NewImage { kind: "new"; name: string; dataUrl: string }
export type FormImage = ImageEntry | NewImage;

export const imagesPayload = (images: FormImage[]) =>
  images.map((i) => (i.kind === "kept" ? { id: i.id, path: i.path, role: i.role } : { dataUrl: i.dataUrl, name: i.name }));

export const saveBrand = (payload: Record<string, unknown>) =>
  save("brand", "brand-workspace:brand:upsert", payload, "品牌已保存");

export async function saveProduct(payload: Record<string, unknown>): Promise<string | null> {
  const reply = await save("product", "brand-workspace:product:upsert", payload, "商品已保存");
  if (reply === null) return null;
  return textOf(members(members(members(reply).product).product).id) || null;
}

export const saveDetailPage = (payload: Record<string, unknown>) =>
  save("page", "brand-workspace:product-detail-page:upsert", payload, "详情页已保存");

export const saveAssetGroup = (payload: Record<string, unknown>) =>
  save("group", "brand-workspace:product-asset-group:upsert", payload, "素材组已保存");
