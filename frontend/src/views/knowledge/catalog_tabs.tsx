// The knowledge view's 目录 and 搜索 tabs. 目录: the catalog page by kind
// (with each kind's count), filter and sort, "更多" for the next page, and an
// item's detail (a source with its visual blocks) on click. 搜索: a search
// over every source (the default), the workspace knowledge folder or one
// document source, which says the scopes that answered; each hit's scope,
// path, lines, snippet and anchors, named by file, page and lines. An
// anchor opens its quote, brought into view. Everything, errors included,
// is shown as text.
import { useEffect, useRef } from "preact/hooks";
import { members, textOf } from "../channel_call";
import { useLiveStore } from "../live_store";
import {
  allScopes, anchorLabel, catalogStore, chooseCatalog, closeDetail, loadCatalog, openAnchor, openDetail, runSearch,
  setSearch, workspaceScope, type CatalogItem, type CatalogState, type SearchScope,
} from "./catalog_store";
import { libraryTabsStore, reloadSources } from "./library_tabs_store";
import { spacesStore } from "../spaces/space_store";
import { shownSourceName } from "./source_names";

const kindLabels: Record<string, string> = {
  "redbook-note": "笔记", "youtube-video": "视频", "document-source": "文档源", "media-asset": "图片",
  "tracked-folder": "追踪文件夹", "obsidian-vault": "Obsidian Vault", "copied-file": "导入的文件",
};
const sorts = [
  { id: "updated-desc", label: "最近更新" },
  { id: "created-desc", label: "最近添加" },
  { id: "title-asc", label: "标题" },
];

function kindLabel(kind: string): string {
  return kindLabels[kind] ?? kind;
}

function Detail({ state }: { state: CatalogState }) {
  const spaces = useLiveStore(spacesStore);
  if (!state.detailFor) return null;
  const detail = state.detail ? members(state.detail.item ?? state.detail) : null;
  const blocks = state.detail && Array.isArray(state.detail.visualBlocks) ? state.detail.visualBlocks.map(members) : [];
  const preview = detail ? textOf(detail.previewText) || textOf(detail.excerpt) || textOf(detail.summary) : "";
  return (
    <section class="knowledge-detail" data-item-id={state.detailFor}>
      <div class="knowledge-row knowledge-buttons">
        <h3>详情</h3>
        <button type="button" onClick={closeDetail}>关闭</button>
      </div>
      {state.busy.detail === true && <p class="muted">加载中…</p>}
      {state.detailError && <p class="error knowledge-detail-error">{state.detailError}</p>}
      {detail && (
        <div class="knowledge-detail-body">
          <p class="knowledge-note-title">
            {textOf(detail.kind) !== "redbook-note"
              ? shownSourceName(textOf(detail.title) || textOf(detail.name) || state.detailFor, spaces)
              : textOf(detail.title) || textOf(detail.name) || state.detailFor}
          </p>
          <p class="muted knowledge-small">{kindLabel(textOf(detail.kind))} {textOf(detail.rootPath)}</p>
          {preview && <p class="knowledge-detail-preview">{preview}</p>}
          <h4>视觉块（{blocks.length}）</h4>
          {blocks.length === 0
            ? <p class="muted">（没有视觉块）</p>
            : (
              <ul class="knowledge-list knowledge-visual-blocks">
                {blocks.map((block, index) => (
                  <li key={index}>
                    <span class="muted knowledge-small">{textOf(block.path) || textOf(block.relativePath)}
                      {typeof block.page === "number" ? ` · 第 ${block.page} 页` : ""}</span>
                    <div>{textOf(block.summary) || textOf(block.text) || textOf(block.snippet)}</div>
                    {Array.isArray(block.visualEvidence) && block.visualEvidence.length > 0 && (
                      <ul class="knowledge-visual-facts">
                        {block.visualEvidence.map(members).map((fact, factIndex) => (
                          <li key={factIndex} class="muted knowledge-small">
                            {[textOf(fact.title), textOf(fact.text)].filter((part) => part).join("：")}
                          </li>
                        ))}
                      </ul>
                    )}
                  </li>
                ))}
              </ul>
            )}
        </div>
      )}
    </section>
  );
}

function ItemRow({ item, open }: { item: CatalogItem; open: boolean }) {
  const spaces = useLiveStore(spacesStore);
  // A registered folder named under its space's id goes by the space's name.
  const title = item.kind === "redbook-note" ? item.title : shownSourceName(item.title, spaces);
  return (
    <li class={`knowledge-catalog-item ${open ? "open" : ""}`} data-item-id={item.id}>
      <button type="button" class="knowledge-item-open" onClick={() => void openDetail(item)}>{title}</button>
      <span class="knowledge-outcome">{kindLabel(item.kind)}</span>
      {item.fileCount !== null && item.kind === "document-source" && <span class="muted">{item.fileCount} 个文件</span>}
      {item.preview && <div class="muted knowledge-small">{item.preview}</div>}
    </li>
  );
}

export function CatalogTab() {
  const state = useLiveStore(catalogStore);
  useEffect(() => { void loadCatalog(); }, []);
  const all = Object.values(state.kindCounts).reduce((sum, count) => sum + count, 0);
  const kinds = [{ id: "all", label: "全部", count: all },
    ...Object.entries(state.kindCounts).map(([id, count]) => ({ id, label: kindLabel(id), count }))];
  return (
    <div class="knowledge-tab knowledge-catalog">
      <div class="knowledge-kinds" role="tablist">
        {kinds.map((kind) => (
          <button key={kind.id} type="button" role="tab" aria-selected={state.kind === kind.id}
                  class={state.kind === kind.id ? "active" : ""} onClick={() => chooseCatalog({ kind: kind.id })}>
            {kind.label} <span class="knowledge-kind-count">{kind.count}</span>
          </button>
        ))}
      </div>
      <form class="knowledge-row" onSubmit={(event) => { event.preventDefault(); chooseCatalog({}); }}>
        <input type="search" aria-label="筛选" placeholder="按标题或内容筛选" value={state.query}
               onInput={(event) => catalogStore.update((s) => ({ ...s, query: event.currentTarget.value }))} />
        <select aria-label="排序" value={state.sort} onChange={(event) => chooseCatalog({ sort: event.currentTarget.value })}>
          {sorts.map((sort) => <option key={sort.id} value={sort.id}>{sort.label}</option>)}
        </select>
        <button type="submit">筛选</button>
      </form>
      {state.error && <p class="error knowledge-catalog-error">{state.error}</p>}
      <p class="muted knowledge-catalog-total">共 {state.total} 项，已显示 {state.items.length} 项</p>
      {state.items.length === 0
        ? <p class="muted">（没有内容）</p>
        : <ul class="knowledge-list">{state.items.map((item) => <ItemRow key={item.id} item={item} open={item.id === state.detailFor} />)}</ul>}
      {state.nextCursor && (
        <button type="button" disabled={state.busy.catalog === true} onClick={() => void loadCatalog(true)}>更多</button>
      )}
      <Detail state={state} />
    </div>
  );
}

export function SearchTab() {
  const state = useLiveStore(catalogStore);
  const library = useLiveStore(libraryTabsStore);
  const spaces = useLiveStore(spacesStore);
  const quoteRef = useRef<HTMLElement>(null);
  useEffect(() => { void reloadSources(); }, []);
  // An opened quote is brought into view, however far down the hits go.
  useEffect(() => {
    if (state.quoteAnchor) quoteRef.current?.scrollIntoView({ block: "nearest" });
  }, [state.quoteAnchor]);
  const scopes: SearchScope[] = library.sources.map((source) => ({ sourceId: source.id, name: shownSourceName(source.name, spaces) }));
  return (
    <div class="knowledge-tab knowledge-search">
      <form class="knowledge-row" onSubmit={(event) => { event.preventDefault(); void runSearch(scopes); }}>
        <select aria-label="搜索范围" value={state.searchSource}
                onChange={(event) => setSearch({ searchSource: event.currentTarget.value })}>
          <option value={allScopes}>全部来源</option>
          <option value={workspaceScope}>工作区知识文件夹</option>
          {scopes.map((scope) => <option key={scope.sourceId} value={scope.sourceId}>{scope.name}</option>)}
        </select>
        <input type="search" aria-label="搜索内容" placeholder="搜索内容" value={state.searchQuery}
               onInput={(event) => setSearch({ searchQuery: event.currentTarget.value })} />
        <button type="submit" disabled={state.busy.search === true}>搜索</button>
      </form>
      {state.searchError && <p class="error knowledge-search-error">{state.searchError}</p>}
      {state.searchSummary && <p class="muted knowledge-search-summary">{state.searchSummary}</p>}
      {state.hits && state.hits.length === 0 && <p class="muted knowledge-search-empty">（没有结果）</p>}
      {state.hits && state.hits.length > 0 && (
        <ul class="knowledge-list">
          {state.hits.map((hit, index) => (
            <li key={index} class="knowledge-hit" data-source-id={hit.sourceId}>
              <div class="knowledge-note-head">
                <span class="knowledge-hit-path">{hit.path}</span>
                <span class="muted knowledge-hit-lines">{hit.lines}</span>
                <span class="muted knowledge-hit-scope">{hit.scopeName}</span>
              </div>
              <pre class="knowledge-hit-snippet">{hit.snippet}</pre>
              {hit.anchorIds.length > 0 && (
                <div class="knowledge-row knowledge-anchors">
                  {hit.anchorIds.map((anchor, at) => {
                    const label = anchorLabel(hit, at);
                    return (
                      <button key={anchor} type="button" class="knowledge-anchor" data-anchor-id={anchor}
                              onClick={() => void openAnchor(hit, anchor, label)}>{label}</button>
                    );
                  })}
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
      {state.quoteAnchor && (
        <section class="knowledge-quote" data-anchor-id={state.quoteAnchor} ref={quoteRef}>
          <h4>引用 {state.quoteLabel}</h4>
          {state.busy.quote === true
            ? <p class="muted knowledge-quote-loading">正在读取引用…</p>
            : state.quoteError
              ? <p class="error knowledge-quote-error">{state.quoteError}</p>
              : <blockquote class="knowledge-quote-text">{state.quote}</blockquote>}
        </section>
      )}
    </div>
  );
}
