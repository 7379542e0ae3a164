// The indexer's runs: the full and lenient rebuilds of every source, the
// block and anchor rebuild from stored documents, and the visual backfill
// (clean-up of gone files, repair of missing blocks, re-index).
#include "knowledge_index/indexer_runs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unordered_set>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "core/cancel_scope.h"
#include "events/event_sink.h"
#include "helpers/path_containment.h"
#include "helpers/time_ids.h"
#include "document_parse/canonical_document_record.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/document_block_builder.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/indexed_document_entry.h"
#include "knowledge_index/index_run_staging.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/note_catalog.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_file_indexing.h"
#include "knowledge_index/stored_documents.h"
#include "knowledge_index/store_advisors.h"
#include "knowledge_index/visual_staleness.h"
#include "knowledge_index/visual_unit_store.h"
#include "knowledge_index/watched_tree_version.h"
#include "logging/host_log.h"
#include "file_refs/document_source_seal.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// One root handed to the file indexing, with the identity its rows carry.
struct IndexRoot {
  std::string source_id;
  std::string source_name;
  fs::path root;
  std::string updated_at;
  // For a note's picture or a video's thumbnail: the workspace root, the
  // folder it was judged to lie in and is read beneath.
  std::optional<fs::path> within = std::nullopt;
  // For a source of the registry: its claim to the folder it names.
  std::optional<SourceRootClaim> claim = std::nullopt;
};

// What a run indexes, in order (notes' pictures, video thumbnails, source
// roots that exist, advisor folders that exist), and for a full rebuild the
// catalog's items and files.
struct IndexPlan {
  std::vector<IndexRoot> roots;
  // The folders the roots lie in as the source watcher watches them: the
  // workspace's knowledge folder, each source's root, each advisor's folder.
  std::vector<fs::path> folders;
  // The registry's version, taken before it was read.
  std::optional<std::string> registry_version;
  std::vector<KnowledgeCatalogSummary> items;
  std::vector<KnowledgeCatalogFile> files;
};

void emit_file_index_updated(const char* kind, int64_t updated) {
  emit_event("knowledge:file-index-updated", Json{{"at", now_millis_text()}, {"kind", kind}, {"updated", updated}});
}

// "knowledge:catalog-updated" with the time as a JSON string, then "knowledge:changed".
void emit_catalog_updated() {
  const std::string now = now_millis_text();
  emit_event("knowledge:catalog-updated", Json(now));
  emit_event("knowledge:changed", Json{{"at", now}});
}

bool path_metadata_readable(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Status add_item(IndexPlan& plan, KnowledgeCatalogSummary item, Result<std::vector<KnowledgeCatalogFile>> files) {
  if (!files.ok()) return std::move(files).take_error();
  for (KnowledgeCatalogFile& file : *files) plan.files.push_back(std::move(file));
  plan.items.push_back(std::move(item));
  return {};
}

Result<IndexPlan> plan_index_run(AppState& state, bool with_catalog) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  // Held as the writes hold it: a link the person trusted there is followed,
  // one refused plans nothing.
  const HeldFolder knowledge_dir = app_folder_for_reads(state, "knowledge");
  IndexPlan plan;
  plan.folders.push_back(root / "knowledge");
  for (KnowledgeNoteRecord& note : load_platform_note_records(knowledge_dir)) {
    std::vector<fs::path> pictures = note_visual_image_paths(note, root);
    KnowledgeCatalogSummary item = catalog_item_from_note(std::move(note));
    for (fs::path& picture : pictures)
      plan.roots.push_back({item.item_id, item.title, std::move(picture), item.updated_at, root});
    if (with_catalog) {
      auto files = note_item_files(item);
      ZARVO_TRY_STATUS(add_item(plan, std::move(item), std::move(files)));
    }
  }
  for (YoutubeVideoRecord& video : load_youtube_video_records(knowledge_dir)) {
    std::vector<fs::path> thumbnails = video_visual_image_paths(video, root);
    KnowledgeCatalogSummary item = catalog_item_from_video(std::move(video));
    for (fs::path& thumbnail : thumbnails)
      plan.roots.push_back({item.item_id, item.title, std::move(thumbnail), item.updated_at, root});
    if (with_catalog) {
      auto files = video_item_files(item);
      ZARVO_TRY_STATUS(add_item(plan, std::move(item), std::move(files)));
    }
  }
  plan.registry_version = document_source_registry_version(state);
  const std::map<std::string, std::string> seals = load_document_source_seals(knowledge_dir);
  for (DocumentKnowledgeSourceRecord& source : load_document_source_records(knowledge_dir)) {
    if (path_metadata_readable(source.root_path)) {
      plan.folders.emplace_back(source.root_path);
      auto seal = seals.find(source.id);
      plan.roots.push_back(
          {source.id, source.name, source.root_path, source.updated_at, std::nullopt,
           SourceRootClaim{seal == seals.end() ? std::nullopt : std::optional<std::string>(seal->second)}});
    }
    if (with_catalog) {
      const bool admitted = admitted_source_folder(state, source.id, source.root_path, seals).has_value();
      KnowledgeCatalogSummary item = catalog_item_from_document_source(std::move(source));
      auto files = document_source_item_files(item, admitted);
      ZARVO_TRY_STATUS(add_item(plan, std::move(item), std::move(files)));
    }
  }
  ZARVO_TRY_ASSIGN(std::vector<AdvisorRecord> advisors, list_store_advisors(state));
  for (const AdvisorRecord& advisor : advisors) {
    // Made or found beneath the held root, a link in its place refused.
    ZARVO_TRY_ASSIGN(fs::path folder, advisor_knowledge_dir(state, advisor.id));
    plan.folders.push_back(folder);
    plan.roots.push_back({"advisor:" + advisor.id, advisor.name, folder, now_millis_text()});
  }
  return plan;
}

bool roots_lie_in_folders(const IndexPlan& plan) {
  return std::all_of(plan.roots.begin(), plan.roots.end(), [&](const IndexRoot& root) {
    return std::any_of(plan.folders.begin(), plan.folders.end(), [&](const fs::path& folder) {
      return lies_strictly_inside(root.root, folder) || root.root == folder;
    });
  });
}

Status walk_root(AppState& state, const IndexRoot& root, bool strict, VisualCandidateSet& seen_visual,
                 const IndexedFileSink& sink) {
  return walk_document_source(state, root.source_id, root.source_name, root.root, root.updated_at, strict, &seen_visual,
                              sink, nullptr, root.within, root.claim ? &*root.claim : nullptr);
}

void emit_visual_index_count(int64_t count) {
  if (count > 0) emit_file_index_updated("visual_index", count);
}

Status mark_indexed_and_announce(AppState& state) {
  ZARVO_TRY_STATUS(mark_knowledge_indexed_now(state));
  emit_catalog_updated();
  return {};
}

// The blocks of one stored row, from its document and its source's identity.
Status append_row_blocks(AppState& state, const CanonicalDocumentRow& row, std::vector<DocumentBlockRecord>& blocks) {
  ZARVO_TRY_ASSIGN(CanonicalDocument document, parse_canonical_document(row.canonical_json));
  ZARVO_TRY_ASSIGN(auto source, resolve_document_source_root(state, row));
  ZARVO_TRY_ASSIGN(std::vector<DocumentBlockRecord> built,
                   visual_manifest_blocks(document, source.first, source.second.string(), row.updated_at));
  for (DocumentBlockRecord& block : built) blocks.push_back(std::move(block));
  return {};
}

// Backfill step 2: visual documents whose file is gone, with their units,
// evidence, blocks and anchors.
Result<bool> remove_stale_visual_documents(AppState& state, const std::vector<const CanonicalDocumentRow*>& stale) {
  if (stale.empty()) return false;
  std::vector<std::string> ids;
  for (const CanonicalDocumentRow* row : stale) ids.push_back(row->document_id);
  ZARVO_TRY_STATUS(delete_document_citation_anchors(state, ids));
  ZARVO_TRY_STATUS(delete_document_blocks(state, ids));
  ZARVO_TRY_STATUS(in_catalog_transaction(state, [&](SqliteConnection& db) -> Status {
    for (const std::string& id : ids) {
      ZARVO_TRY_ASSIGN(SqliteStatement * evidence,
                       db.cached("DELETE FROM knowledge_visual_evidence WHERE document_id = ?1 OR unit_id IN "
                                 "(SELECT unit_id FROM knowledge_visual_units WHERE document_id = ?1)"));
      ZARVO_TRY_STATUS(evidence->bind(1, id).run());
      ZARVO_TRY_ASSIGN(SqliteStatement * units, db.cached("DELETE FROM knowledge_visual_units WHERE document_id = ?1"));
      ZARVO_TRY_STATUS(units->bind(1, id).run());
      ZARVO_TRY_ASSIGN(SqliteStatement * documents,
                       db.cached("DELETE FROM knowledge_canonical_documents WHERE document_id = ?1"));
      ZARVO_TRY_STATUS(documents->bind(1, id).run());
    }
    return {};
  }));
  log_trace_static("[visual-index] cleaned_stale_documents count=" + std::to_string(ids.size()));
  return true;
}

// Backfill step 3: blocks again for visual documents that have none.
Result<bool> repair_missing_visual_blocks(AppState& state, const std::vector<const CanonicalDocumentRow*>& visual,
                                          const std::unordered_set<std::string>& stale_ids) {
  ZARVO_TRY_ASSIGN(std::vector<std::string> missing_ids, documents_missing_visual_blocks(state));
  if (missing_ids.empty()) return false;
  const std::unordered_set<std::string> missing(missing_ids.begin(), missing_ids.end());
  std::vector<DocumentBlockRecord> blocks;
  for (const CanonicalDocumentRow* row : visual) {
    if (stale_ids.contains(row->document_id) || !missing.contains(row->document_id)) continue;
    ZARVO_TRY_STATUS(append_row_blocks(state, *row, blocks));
  }
  if (blocks.empty()) return true;
  ZARVO_TRY_STATUS(replace_document_blocks(state, blocks, true));
  ZARVO_TRY_STATUS(replace_document_citation_anchors(state, build_citation_anchors(blocks)));
  ZARVO_TRY_STATUS(mark_knowledge_indexed_now(state));
  log_trace_static("[visual-index] repaired_blocks_from_manifest documents=" + std::to_string(missing.size()) +
                   " blocks=" + std::to_string(blocks.size()));
  emit_file_index_updated("visual_index_blocks", static_cast<int64_t>(blocks.size()));
  emit_catalog_updated();
  return true;
}

}  // namespace

std::optional<std::string> document_source_registry_version(AppState& state) {
  auto workspace = held_workspace_root(state);
  if (!workspace.ok()) return std::nullopt;
  const std::optional<struct stat> info = workspace->entry("knowledge/docs/sources.json");
  if (!info) return "none";
  auto nanos = [](const struct timespec& at) { return std::to_string(at.tv_sec) + "." + std::to_string(at.tv_nsec); };
  return std::to_string(info->st_dev) + ":" + std::to_string(info->st_ino) + ":" + std::to_string(info->st_size) + ":" +
         nanos(info->st_mtim) + ":" + nanos(info->st_ctim);
}

Result<std::pair<std::string, fs::path>> resolve_document_source_root(AppState& state,
                                                                      const CanonicalDocumentRow& row) {
  static constexpr std::string_view kAdvisorPrefix = "advisor:";
  if (row.source_id.starts_with(kAdvisorPrefix)) {
    const std::string advisor_id = row.source_id.substr(kAdvisorPrefix.size());
    ZARVO_TRY_ASSIGN(std::vector<AdvisorRecord> advisors, list_store_advisors(state));
    std::string name = row.source_id;
    for (const AdvisorRecord& advisor : advisors)
      if (advisor.id == advisor_id) {
        name = advisor.name;
        break;
      }
    ZARVO_TRY_ASSIGN(fs::path folder, advisor_knowledge_dir(state, advisor_id));
    return std::pair{std::move(name), std::move(folder)};
  }
  ZARVO_TRY_ASSIGN(auto source, with_store(state, [&](const AppStore& store) {
                     std::optional<std::pair<std::string, fs::path>> found;
                     for (const DocumentKnowledgeSourceRecord& record :
                          store_list<DocumentKnowledgeSourceRecord>(store))
                       if (record.id == row.source_id) {
                         found = std::pair{record.name, fs::path(record.root_path)};
                         break;
                       }
                     return found;
                   }));
  if (source) return std::move(*source);
  const fs::path absolute(row.absolute_path);
  return std::pair{row.source_id, absolute.has_parent_path() ? absolute.parent_path() : absolute};
}

// Each file's row and blocks are staged as the walk makes them (one block at
// a time in memory). A first run (nothing stored) replaces the catalog's
// documents, blocks and anchors from the staging once every root is walked,
// its search index written beside the staging. A later run walks with the
// stored documents: a file whose content, parser and identity are as stored
// keeps its rows, and only the documents of changed, added and removed files
// are written, so a run costs what changed.
Status rebuild_knowledge_index(AppState& state, bool strict) {
  // Taken before anything is read: what the watcher saw before this run.
  const std::optional<std::string> tree_version = take_watched_tree_version_due(state);
  ZARVO_TRY_ASSIGN(IndexPlan plan, plan_index_run(state, true));
  // From here a root the watcher finds come or gone is read by this run.
  note_full_run_folders(state, plan.folders, plan.registry_version);
  ZARVO_TRY_ASSIGN(IndexRunStaging staging, open_index_run_staging(state));
  // A strict run whose stored parses may not be used parses every file:
  // it replaces everything, as a first run does.
  std::optional<StoredDocuments> stored;
  bool reuse = true;
  if (strict) {
    ZARVO_TRY_ASSIGN(reuse, canonical_cache_versions_current(state));
  }
  if (reuse) {
    ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
    ZARVO_TRY_ASSIGN(StoredDocuments read, load_stored_documents(db));
    if (!read.document_ids.empty()) stored = std::move(read);
  }
  if (!stored) ZARVO_TRY_STATUS(feed_block_search_index_while_staging(state, staging));
  std::unordered_set<std::string> kept;
  VisualCandidateSet seen_visual;
  // The file indexing stored these visual documents at once.
  std::vector<CanonicalDocumentRow> stored_by_indexing;
  for (const IndexRoot& root : plan.roots) {
    if (cancel_requested()) return Error{kWorkStoppedText};
    int64_t visual = 0;
    IndexedFileSink sink{[&](CanonicalDocumentRow&& row) -> Status {
                           if (carries_visual_manifest(row)) {
                             ++visual;
                             stored_by_indexing.push_back(row);
                           }
                           return stage_document_row(staging, std::move(row));
                         },
                         [&](DocumentBlockRecord&& block) { return stage_document_block(staging, std::move(block)); },
                         [&](DocumentBlockRecord&& block, std::vector<BlockAnchorSpan>&& anchors) {
                           return stage_document_block(staging, std::move(block), std::move(anchors));
                         }};
    sink.settle = [&] { return settle_staged_rows(staging); };
    if (stored)
      sink.keep_document = [&](const std::string& document_id) -> Status {
        kept.insert(document_id);
        return {};
      };
    ZARVO_TRY_STATUS(walk_document_source(state, root.source_id, root.source_name, root.root, root.updated_at, strict,
                                          &seen_visual, sink, stored ? &*stored : nullptr, root.within,
                                          root.claim ? &*root.claim : nullptr));
    emit_visual_index_count(visual);
  }
  // A build stopped while its last root was read stores nothing of it.
  if (cancel_requested()) return Error{kWorkStoppedText};
  compute_catalog_item_hashes(plan.items, plan.files);
  ZARVO_TRY_STATUS(replace_knowledge_catalog(state, plan.items, plan.files));
  if (stored) ZARVO_TRY_STATUS(replace_changed_with_staged(state, staging, *stored, kept, stored_by_indexing));
  else ZARVO_TRY_STATUS(replace_index_with_staged(state, staging, stored_by_indexing));
  ZARVO_TRY_STATUS(mark_indexed_and_announce(state));
  // The next start may take the watched folders as read only when they hold
  // everything this run read (a note's picture elsewhere in the workspace
  // is read again by a run); a failed write leaves that start its run.
  if (tree_version && roots_lie_in_folders(plan)) (void)store_watched_tree_version(state, *tree_version);
  return {};
}

// The stored rows are read one at a time and their blocks staged one at a
// time, then put in place of the old ones.
Status rebuild_document_blocks(AppState& state, const std::optional<std::string>& source_id) {
  ZARVO_TRY_ASSIGN(IndexRunStaging staging, open_index_run_staging(state));
  ZARVO_TRY_STATUS(for_each_canonical_document_row(state, source_id, [&](CanonicalDocumentRow&& row) -> Status {
    if (cancel_requested()) return Error{kWorkStoppedText};
    ZARVO_TRY_ASSIGN(CanonicalDocument document, parse_canonical_document(row.canonical_json));
    std::string().swap(row.canonical_json);
    ZARVO_TRY_ASSIGN(auto source, resolve_document_source_root(state, row));
    const std::string root_text = source.second.string();
    for (size_t i = 0; i < document.blocks.size(); ++i) {
      std::optional<DocumentBlockRecord> block =
          build_document_block(document, i, source.first, root_text, row.updated_at);
      std::string().swap(document.blocks[i].text);
      if (block) ZARVO_TRY_STATUS(stage_document_block(staging, std::move(*block)));
    }
    return {};
  }));
  ZARVO_TRY_STATUS(replace_blocks_with_staged(state, staging, source_id));
  return mark_indexed_and_announce(state);
}

Status run_visual_backfill(AppState& state) {
  ZARVO_TRY_ASSIGN(std::vector<CanonicalDocumentRow> rows, list_canonical_document_rows(state, std::nullopt));
  std::vector<const CanonicalDocumentRow*> visual;
  for (const CanonicalDocumentRow& row : rows)
    if (carries_visual_manifest(row)) visual.push_back(&row);
  if (!visual.empty()) {
    std::vector<const CanonicalDocumentRow*> stale;
    std::unordered_set<std::string> stale_ids;
    // A link left in place of a visual document counts as its file gone.
    HeldSourceRoots roots = held_source_roots(state);
    for (const CanonicalDocumentRow* row : visual) {
      if (!indexed_document_present(roots, row->absolute_path)) {
        stale.push_back(row);
        stale_ids.insert(row->document_id);
      }
    }
    ZARVO_TRY_ASSIGN(bool cleaned, remove_stale_visual_documents(state, stale));
    ZARVO_TRY_ASSIGN(bool missing, repair_missing_visual_blocks(state, visual, stale_ids));
    if (!missing && cleaned) ZARVO_TRY_STATUS(mark_indexed_and_announce(state));
  }
  ZARVO_TRY_ASSIGN(bool pending, has_pending_visual_work(state));
  if (!pending) return {};
  ZARVO_TRY_ASSIGN(IndexPlan plan, plan_index_run(state, false));
  const uint64_t total = plan.roots.size();
  uint64_t done = 0;
  size_t block_count = 0;
  VisualCandidateSet seen_visual;
  for (const IndexRoot& root : plan.roots) {
    if (cancel_requested()) return Error{kWorkStoppedText};
    // Only counted: the visual documents were stored by the file indexing.
    int64_t visual = 0;
    const IndexedFileSink sink{[&](CanonicalDocumentRow&& row) -> Status {
                                 if (carries_visual_manifest(row)) ++visual;
                                 return {};
                               },
                               [&](DocumentBlockRecord&&) -> Status {
                                 ++block_count;
                                 return {};
                               }};
    ZARVO_TRY_STATUS(walk_root(state, root, true, seen_visual, sink));
    emit_visual_index_count(visual);
    ZARVO_TRY_STATUS(set_index_rebuild_progress(state, ++done, total));
  }
  if (cancel_requested()) return Error{kWorkStoppedText};
  if (block_count == 0) return {};
  ZARVO_TRY_STATUS(rebuild_block_search_index(state));
  return mark_indexed_and_announce(state);
}

}  // namespace zarvo
