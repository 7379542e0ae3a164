// The knowledge catalog and search as the knowledge view shows them: one
// catalog page at a time ("knowledge:list-page": kind, filter, sort, the
// counts per kind and the cursor of the next page), the detail of the item
// opened, and a search ("knowledge:grep") over every source at once (the
// workspace knowledge folder and each document source, the default), or
// over one of them, whose anchors open as their quotes ("knowledge:read"). It outlives the view, so the catalog follows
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
  page: number | null;
  snippet: string;
  anchorIds: string[];
  // The scope that answered it: a document source's id ("" for the
  // workspace knowledge folder) and its shown name.
  sourceId: string;
  scopeName: string;
}

// One place a search looks: a document source, or with the id "" the
// workspace knowledge folder.
export interface SearchScope {
  sourceId: string;
  name: string;
}

// The search range that covers every scope, and the one of the workspace
// knowledge folder alone.
export const allScopes = "";
export const workspaceScope = "workspace";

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
  quoteLabel: string;
  quote: string;
  quoteError: string;
  busy: Partial<Record<string, boolean>>;
}

export const catalogStore = liveStore<CatalogState>({
  kind: "all", query: "", sort: "updated-desc", items: [], total: 0, kindCounts: {}, nextCursor: null, error: "",
  detail: null, detailFor: "", detailError: "",
  searchSource: "", searchQuery: "", hits: null, searchSummary: "", searchError: "",
  quoteAnchor: "", quoteLabel: "", quote: "", quoteError: "", busy: {},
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

function hitFrom(value: unknown, scope: SearchScope): SearchHit {
  const body = members(value);
  const anchors = textsOf(body.anchorIds);
  return {
    path: textOf(body.path), lines: linesOf(body), page: typeof body.page === "number" ? body.page : null,
    snippet: textOf(body.snippet), anchorIds: anchors, sourceId: scope.sourceId, scopeName: scope.name,
  };
}

// What an anchor's button says: the file's name, its page and lines, and
// which of the hit's quotes it is when there are several.
export function anchorLabel(hit: SearchHit, index: number): string {
  const name = hit.path.split(/[\\/]/).filter((part) => part !== "").pop() || hit.path || "引用";
  const parts = [name];
  // A page counts where a file has pages: a PDF, or a page after the first.
  if (hit.page !== null && (hit.page > 1 || /\.pdf$/i.test(name))) parts.push(`第 ${hit.page} 页`);
  if (hit.lines) parts.push(hit.lines);
  if (hit.anchorIds.length > 1) parts.push(`引用 ${index + 1}`);
  return parts.join(" · ");
}

interface ScopeAnswer {
  scope: SearchScope;
  hits: SearchHit[];
  total: number;
  mode: string;
}

async function searchScope(scope: SearchScope, query: string): Promise<ScopeAnswer> {
  const payload: Record<string, unknown> = { query };
  // Without a source the search covers the workspace's knowledge folder.
  if (scope.sourceId) payload.sourceId = scope.sourceId;
  else payload.path = "knowledge";
  const answer = members(await callChannel("knowledge:grep", payload));
  const hits = Array.isArray(answer.hits) ? answer.hits.map((hit) => hitFrom(hit, scope)) : [];
  const total = typeof answer.totalMatches === "number" ? answer.totalMatches : hits.length;
  return { scope, hits, total, mode: textOf(answer.searchMode) };
}

export function setSearch(edit: Partial<Pick<CatalogState, "searchSource" | "searchQuery">>): void {
  change(() => edit);
}

// Searches the chosen range: every scope (`allScopes`), the workspace
// knowledge folder (`workspaceScope`) or one document source, and says
// which scopes answered with how many hits.
export async function runSearch(sources: SearchScope[]): Promise<void> {
  const state = catalogStore.get();
  change(() => ({ searchError: "", quoteAnchor: "", quoteLabel: "", quote: "", quoteError: "" }));
  const workspace: SearchScope = { sourceId: "", name: "工作区知识文件夹" };
  if (state.searchQuery.trim() === "") {
    change(() => ({ hits: null, searchSummary: "", searchError: "请输入搜索内容" }));
    return;
  }
  const chosen = state.searchSource;
  const scopes = chosen === allScopes ? [workspace, ...sources]
    : chosen === workspaceScope ? [workspace]
    : sources.filter((source) => source.sourceId === chosen);
  if (scopes.length === 0) {
    change(() => ({ hits: null, searchSummary: "", searchError: "所选文档源已不存在，请重新选择搜索范围" }));
    return;
  }
  setBusy("search", true);
  try {
    const settled = await Promise.allSettled(scopes.map((scope) => searchScope(scope, state.searchQuery)));
    const answers: ScopeAnswer[] = [];
    const failures: string[] = [];
    settled.forEach((outcome, index) => {
      if (outcome.status === "fulfilled") answers.push(outcome.value);
      else failures.push(`${scopes[index].name}：${errorText(outcome.reason)}`);
    });
    if (answers.length === 0) {
      change(() => ({ hits: null, searchSummary: "", searchError: failures.join("；") }));
      return;
    }
    const hits = answers.flatMap((answer) => answer.hits);
    const total = answers.reduce((sum, answer) => sum + answer.total, 0);
    let range: string;
    if (chosen === allScopes) {
      const counts = answers.map((answer) => `${answer.scope.name} ${answer.total} 条`).join("，");
      range = `全部来源（${counts}）`;
    } else {
      const mode = answers[0].mode;
      range = mode ? `${answers[0].scope.name}（${mode}）` : answers[0].scope.name;
    }
    change(() => ({
      hits,
      searchSummary: `共 ${total} 条结果 · 范围：${range}`,
      searchError: failures.length > 0 ? `部分范围未能搜索：${failures.join("；")}` : "",
    }));
  } finally {
    setBusy("search", false);
  }
}

export async function openAnchor(hit: SearchHit, anchorId: string, label: string): Promise<void> {
  change(() => ({ quoteAnchor: anchorId, quoteLabel: label, quote: "", quoteError: "" }));
  const payload: Record<string, unknown> = { anchorId };
  if (hit.sourceId) payload.sourceId = hit.sourceId;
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
