// Products that share a name: a capture of a page whose product name the
// workspace already holds keeps a product of its own (a product is the page
// it came from, not its name), so such products are told apart by where
// they were captured, and by when they were last updated where that is the
// same too.
import { members, textOf } from "../channel_call";
import { storedTimeText } from "../time_text";
import { platformWord } from "../words";

interface Named {
  id: string;
  name: string;
  updatedAt: string;
}

function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return "";
  }
}

// Where each product's first listing was captured ("Shopee · shop.example").
function sourcesOf(bundles: unknown[]): Map<string, string> {
  const sources = new Map<string, string>();
  for (const bundle of bundles.map(members)) {
    const listing = Array.isArray(bundle.listings) ? members(bundle.listings[0]) : {};
    const parts = [platformWord(textOf(listing.platform)), textOf(listing.shopName) || hostOf(textOf(listing.sourceUrl))];
    const source = parts.filter((part) => part !== "").join(" · ");
    if (source) sources.set(textOf(members(bundle.product).id), `来自 ${source}`);
  }
  return sources;
}

// For each product whose name another product has too, what tells it apart.
export function productDistinctions(products: Named[], bundles: unknown[]): Map<string, string> {
  const byName = new Map<string, Named[]>();
  for (const product of products) byName.set(product.name, [...(byName.get(product.name) ?? []), product]);
  const sources = sourcesOf(bundles);
  const out = new Map<string, string>();
  for (const group of byName.values()) {
    if (group.length < 2) continue;
    const told = group.map((product) => sources.get(product.id) ?? "");
    for (const [index, product] of group.entries()) {
      const source = told[index];
      const shared = source === "" || told.filter((other) => other === source).length > 1;
      const when = product.updatedAt ? `更新于 ${storedTimeText(product.updatedAt)}` : "";
      out.set(product.id, [source, shared ? when : ""].filter((part) => part !== "").join(" · "));
    }
  }
  return out;
}
