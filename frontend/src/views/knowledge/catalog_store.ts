// The knowledge catalog and search as the knowledge view shows them: one
// catalog page at a time ("knowledge:list-page": kind, filter, sort, the
// counts per kind and the cursor of the next page), the detail of the item
// opened, and a search over one document source or the workspace knowledge
// folder ("knowledge:grep") whose anchors open as their quotes
// ("knowledge:read"). It outlives the view, so the catalog follows
// "knowledge:changed", "knowledge:docs-updated" and
// "knowledge:file-index-updated" while another view is open.
import { listen } from "../../bridge";
import { callChannel, errorText, members, textOf, textsOf } from "../channel_call";
import { liveStore } from "../live_store";
import { reloadSources } from "./library_tabs_store";

export interface CatalogItem {
  id: string;
  kind: string;
  title: string;
  preview: string;
  updatedAt: string;
  fileCount: number | null;
}

export interface SearchHit {
  path: string;
  lines: string;
  snippet: string;
  anchorIds: string[];
}

export interface CatalogState {
  kind: string;
  query: string;
  sort: string;
  items: CatalogItem[];
  total: number;
  kindCounts: Record<string, number>;
  nextCursor: string | null;
  error: string;
  detail: Record<string, unknown> | null;
  detailFor: string;
  detailError: string;
  searchSource: string;
  searchQuery: string;
  hits: SearchHit[] | null;
  searchSummary: string;
  searchError: string;
  quoteAnchor: string;
  quote: string;
  quoteError: string;
  busy: Partial<Record<string, boolean>>;
}

export const catalogStore = liveStore<CatalogState>({
  kind: "all", query: "", sort: "updated-desc", items: [], total: 0, kindCounts: {}, nextCursor: null, error: "",
  detail: null, detailFor: "", detailError: "",
  searchSource: "", searchQuery: "", hits: null, searchSummary: "", searchError: "",
  quoteAnchor: "", quote: "", quoteError: "", busy: {},
});

function change(edit: (state: CatalogState) => Partial<CatalogState>): void {
  catalogStore.update((state) => ({ ...state, ...edit(state) }));
}

function setBusy(key: string, busy: boolean): void {
  change((state) => ({ busy: { ...state.busy, [key]: busy } }));
}

function itemFrom(value: unknown): CatalogItem {
  const body = members(value);
  return {
    id: textOf(body.itemId), kind: textOf(body.kind), title: textOf(body.title) || textOf(body.itemId),
    preview: textOf(body.previewText), updatedAt: textOf(body.updatedAt),
    fileCount: typeof body.fileCount === "number" ? body.fileCount : null,
  };
}

// Loads the first page for the chosen kind, filter and sort, or with
// `more` the page after the loaded ones.
export async function loadCatalog(more = false): Promise<void> {
  const state = catalogStore.get();
  if (more && !state.nextCursor) return;
  const payload: Record<string, unknown> = { kind: state.kind, sort: state.sort };
  if (state.query.trim()) payload.query = state.query;
  if (more && state.nextCursor) payload.cursor = state.nextCursor;
  setBusy("catalog", true);
  try {
    const answer = members(await callChannel("knowledge:list-page", payload));
    const items = Array.isArray(answer.items) ? answer.items.map(itemFrom) : [];
    const counts: Record<string, number> = {};
    for (const [kind, count] of Object.entries(members(answer.kindCounts)))
      if (typeof count === "number") counts[kind] = count;
    change((current) => ({
      items: more ? [...current.items, ...items] : items,
      total: typeof answer.total === "number" ? answer.total : items.length,
      kindCounts: counts,
      nextCursor: typeof answer.nextCursor === "string" ? answer.nextCursor : null,
      error: "",
    }));
  } catch (error) {
    change(() => ({ error: errorText(error), ...(more ? {} : { items: [], nextCursor: null }) }));
  } finally {
    setBusy("catalog", false);
  }
}

export function chooseCatalog(edit: Partial<Pick<CatalogState, "kind" | "query" | "sort">>): void {
  change(() => edit);
  void loadCatalog();
}

export async function openDetail(item: CatalogItem): Promise<void> {
  change(() => ({ detailFor: item.id, detail: null, detailError: "" }));
  setBusy("detail", true);
  try {
    const answer = members(await callChannel("knowledge:get-item-detail", { itemId: item.id, kind: item.kind }));
    change(() => ({ detail: answer }));
  } catch (error) {
    change(() => ({ detailError: errorText(error) }));
  } finally {
    setBusy("detail", false);
  }
}

export function closeDetail(): void {
  change(() => ({ detailFor: "", detail: null, detailError: "" }));
}

function linesOf(hit: Record<string, unknown>): string {
  const start = typeof hit.lineStart === "number" ? hit.lineStart : typeof hit.lineNumber === "number" ? hit.lineNumber : null;
  const end = typeof hit.lineEnd === "number" ? hit.lineEnd : start;
  if (start === null) return "";
  return end !== null && end !== start ? `第 ${start}–${end} 行` : `第 ${start} 行`;
}

function hitFrom(value: unknown): SearchHit {
  const body = members(value);
  const anchors = textsOf(body.anchorIds);
  return { path: textOf(body.path), lines: linesOf(body), snippet: textOf(body.snippet), anchorIds: anchors };
}

export function setSearch(edit: Partial<Pick<CatalogState, "searchSource" | "searchQuery">>): void {
  change(() => edit);
}

// Searches the chosen document source, or the workspace knowledge folder
// when none is chosen.
export async function runSearch(): Promise<void> {
  const state = catalogStore.get();
  change(() => ({ searchError: "", quoteAnchor: "", quote: "", quoteError: "" }));
  const payload: Record<string, unknown> = { query: state.searchQuery };
  // Without a source the search covers the workspace's knowledge folder.
  if (state.searchSource) payload.sourceId = state.searchSource;
  else payload.path = "knowledge";
  setBusy("search", true);
  try {
    const answer = members(await callChannel("knowledge:grep", payload));
    const hits = Array.isArray(answer.hits) ? answer.hits.map(hitFrom) : [];
    const total = typeof answer.totalMatches === "number" ? answer.totalMatches : hits.length;
    const mode = textOf(answer.searchMode);
    change(() => ({ hits, searchSummary: mode ? `共 ${total} 条结果（${mode}）` : `共 ${total} 条结果` }));
  } catch (error) {
    change(() => ({ hits: null, searchSummary: "", searchError: errorText(error) }));
  } finally {
    setBusy("search", false);
  }
}

export async function openAnchor(anchorId: string): Promise<void> {
  const state = catalogStore.get();
  change(() => ({ quoteAnchor: anchorId, quote: "", quoteError: "" }));
  const payload: Record<string, unknown> = { anchorId };
  if (state.searchSource) payload.sourceId = state.searchSource;
  // The quote shows as loading until its text arrives; the answer for an
  // anchor that is no longer the open one is dropped.
  setBusy("quote", true);
  try {
    const answer = members(await callChannel("knowledge:read", payload));
    if (catalogStore.get().quoteAnchor === anchorId) change(() => ({ quote: textOf(answer.content) }));
  } catch (error) {
    if (catalogStore.get().quoteAnchor === anchorId) change(() => ({ quoteError: errorText(error) }));
  } finally {
    if (catalogStore.get().quoteAnchor === anchorId) setBusy("quote", false);
  }
}

let listening = false;

// Refreshes the catalog and the document sources on the back end's changes,
// from the first opening of the view on.
export function followCatalogEvents(): void {
  if (listening) return;
  listening = true;
  for (const event of ["knowledge:changed", "knowledge:docs-updated", "knowledge:file-index-updated"]) {
    listen(event, () => {
      void loadCatalog();
      void reloadSources();
    });
  }
}
