// The walk of a document source and the indexing of one file.
#include "knowledge_index/source_file_indexing.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>

#include "core/cancel_scope.h"
#include "core/error_output.h"
#include "core/paths.h"
#include "core/task_boundary.h"
#include "document_parse/canonical_builder.h"
#include "document_parse/visual_llm.h"
#include "helpers/folder_names.h"
#include "helpers/path_containment.h"
#include "helpers/time_ids.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_builder.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_fingerprint.h"
#include "knowledge_index/visual_candidate_path.h"
#include "knowledge_index/visual_index_settings.h"
#include "knowledge_index/visual_staleness.h"
#include "knowledge_index/visual_unit_store.h"
#include "logging/redaction.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

// What one file's indexing ends with: its row and blocks to store (none when
// the file is passed over or holds no document), or the file's own fault
// (it is skipped). A failed Result is a fault of the index itself.
struct IndexedFile {
  std::optional<std::string> file_error;
  std::optional<CanonicalDocumentRow> row;
  std::vector<DocumentBlockRecord> blocks;
  std::vector<std::vector<CitationAnchorRecord>> anchors;  // per block, for a sink that takes them
  bool visual = false;  // stored at once, as the file is taken
};

IndexedFile failed_file(std::string error) {
  IndexedFile out;
  out.file_error = std::move(error);
  return out;
}

// What a walk reads once rather than for every file: the settings and
// whether the stored index versions allow reusing a parse. Read on the
// walk's thread before the first parse, then only read.
struct WalkReads {
  std::optional<VisualIndexSettings> visual;
  std::optional<DocumentParserSettings> parser;
  std::optional<bool> cache_versions_current;
};

struct FileJob {
  AppState& state;
  WalkReads& reads;
  const std::string& source_id;
  const std::string& source_name;
  const std::string& updated_at;
  bool require_current_parser;
  VisualCandidateSet* visual_candidates;
  const IndexedFileSink& sink;
};

std::atomic<size_t> g_parse_threads{0};
std::function<void()> g_parse_hook;

// A sink that keeps everything, for the callers that want the lists.
IndexedFileSink collecting_sink(std::vector<DocumentBlockRecord>& blocks, std::vector<CanonicalDocumentRow>& rows) {
  return IndexedFileSink{[&rows](CanonicalDocumentRow&& row) -> Status {
                           rows.push_back(std::move(row));
                           return {};
                         },
                         [&blocks](DocumentBlockRecord&& block) -> Status {
                           blocks.push_back(std::move(block));
                           return {};
                         }};
}

std::optional<std::string> real_path_text(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::optional<FileId> file_id(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// A cached document written by an older parser, taken over as this one's.
void adopt_cached_parser(CanonicalDocument& document) {
  ParserInfo& info = document.parser_info;
  if (info.parser_name == kCanonicalParserName && info.parser_version == kCanonicalParserVersion) return;
  info.parser_name = std::string(kCanonicalParserName);
  info.parser_version = std::string(kCanonicalParserVersion);
  info.strategy += ":fingerprint-cache";
  info.fallback_used = true;
}

// A document with visual results is stored now, so a long run keeps what the
// vision model already answered.
Status store_visual_document(AppState& state, const CanonicalDocumentRow& row,
                             const std::vector<DocumentBlockRecord>& blocks) {
  ZARVO_TRY_STATUS(delete_file_visual_units(state, {row}));
  ZARVO_TRY_STATUS(replace_document_blocks(state, blocks, false));
  ZARVO_TRY_STATUS(replace_document_citation_anchors(state, build_citation_anchors(blocks)));
  visual_index_log("persisted_progress source=" + row.source_id + " path=" + row.relative_path +
                   " blocks=" + std::to_string(blocks.size()));
  return ok_status();
}

// The walk's own checks, on its thread and in its order: none when the file
// is to be parsed, else what the file ends with (an error, or passed over:
// not a regular file, too large, a visual candidate indexed already).
std::optional<IndexedFile> checked_before_parse(const FileJob& job, const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return failed_file(errno_error_text(errno));
  // Only regular files are read: a named pipe or a device would hold the run.
  if (!S_ISREG(st.st_mode)) return IndexedFile{};
  if (static_cast<uint64_t>(st.st_size) > source_file_size_limit(file)) return IndexedFile{};
  if (job.visual_candidates && is_visual_candidate_path(file)) {
    const std::string canonical = real_path_text(file).value_or(file.string());
    if (!job.visual_candidates->insert(canonical).second) {
      visual_index_log("skipped_duplicate_candidate path=" + canonical);
      return IndexedFile{};
    }
  }
  return std::nullopt;
}

// The settings every parse of the walk reads, once.
Status read_walk_settings(const FileJob& job) {
  WalkReads& reads = job.reads;
  if (!reads.visual) {
    ZARVO_TRY_ASSIGN(reads.visual, load_visual_index_settings(job.state));
  }
  if (job.require_current_parser && !reads.cache_versions_current) {
    ZARVO_TRY_ASSIGN(reads.cache_versions_current, canonical_cache_versions_current(job.state));
  }
  if (!reads.parser) {
    ZARVO_TRY_ASSIGN(reads.parser, load_parser_settings(job.state));
  }
  return ok_status();
}

// The parse cache: with the strict flag a document of the current parser
// (when the stored index versions allow reuse), else the latest of this path
// and content whatever its parser. `db` is the parsing thread's connection.
Result<std::optional<CanonicalDocument>> cached_document(const FileJob& job, std::optional<CatalogConnection>& db,
                                                         const std::string& path_text,
                                                         const std::string& content_hash) {
  if (job.require_current_parser && !*job.reads.cache_versions_current) return std::optional<CanonicalDocument>{};
  if (!db) {
    ZARVO_TRY_ASSIGN(db, ensure_and_open_knowledge_catalog(job.state));
  }
  if (job.require_current_parser) return find_current_parser_document(*db, path_text, content_hash);
  return find_latest_document_by_hash(*db, path_text, content_hash);
}

// The file's document (from the parse cache or parsed), its row and its
// blocks; on any thread, touching nothing the walk shares but the settings
// it read.
Result<IndexedFile> parse_indexed_file(const FileJob& job, std::optional<CatalogConnection>& db, const fs::path& root,
                                       const fs::path& file) {
  if (g_parse_hook) g_parse_hook();
  const std::string path_text = file.string();
  auto fingerprint = file_fingerprint(file);
  if (!fingerprint.ok()) return failed_file(fingerprint.error());
  const VisualIndexSettings& visual = *job.reads.visual;
  ZARVO_TRY_ASSIGN(std::optional<CanonicalDocument> document,
                   cached_document(job, db, path_text, fingerprint->content_hash));
  if (document) {
    adopt_cached_parser(*document);
    // A stale visual result is parsed again (with the vision model).
    if (job.require_current_parser && visual.enabled && has_stale_visual_units(*document, visual)) document.reset();
  }
  if (!document) {
    auto parsed = build_canonical_document(job.source_id, root, file, visual, *job.reads.parser);
    if (!parsed.ok()) return failed_file(parsed.error());
    if (!*parsed) return IndexedFile{};
    document = std::move(**parsed);
  }

  auto row = canonical_document_row(*document, fingerprint->content_hash, job.updated_at);
  if (!row.ok()) return failed_file(row.error());
  IndexedFile out;
  out.row = std::move(*row);
  out.visual = document->visual_manifest.has_value();
  // Each block's text is let go of once its record is made: the document's
  // text is never held twice.
  const std::string root_text = root.string();
  out.blocks.reserve(document->blocks.size());
  for (size_t i = 0; i < document->blocks.size(); ++i) {
    std::optional<DocumentBlockRecord> block =
        build_document_block(*document, i, job.source_name, root_text, job.updated_at);
    if (!out.visual) std::string().swap(document->blocks[i].text);
    if (!block) continue;
    if (job.sink.take_block_with_anchors) out.anchors.push_back(block_citation_anchors(*block));
    out.blocks.push_back(std::move(*block));
  }
  return out;
}

// The file's results handed on, on the walk's thread and in its order: a
// visual document is stored first, then the row, then its blocks.
Status hand_over(const FileJob& job, IndexedFile& indexed) {
  if (!indexed.row) return ok_status();
  if (indexed.visual) ZARVO_TRY_STATUS(store_visual_document(job.state, *indexed.row, indexed.blocks));
  ZARVO_TRY_STATUS(job.sink.take_row(std::move(*indexed.row)));
  for (size_t i = 0; i < indexed.blocks.size(); ++i) {
    if (job.sink.take_block_with_anchors)
      ZARVO_TRY_STATUS(job.sink.take_block_with_anchors(std::move(indexed.blocks[i]), std::move(indexed.anchors[i])));
    else
      ZARVO_TRY_STATUS(job.sink.take_block(std::move(indexed.blocks[i])));
  }
  indexed.blocks.clear();
  indexed.anchors.clear();
  return ok_status();
}

// Files parsed on threads of their own while the walk goes on, taken back in
// the walk's order. At most `window` files are parsed or waiting to be taken,
// so a few files' documents are held at once. Images and PDFs are parsed one
// at a time, as a one-thread walk would, so the vision requests keep their
// configured concurrency. The threads see the walk's stop flag.
class ParsePipeline {
 public:
  ParsePipeline(const FileJob& job, size_t threads) : job_(job), window_(threads + 2) {
    for (size_t i = 0; i < threads; ++i)
      threads_.emplace_back([this, stop = current_cancel_flag()] {
        CancelScope scope(stop);
        work();
      });
  }
  ~ParsePipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    threads_.clear();  // joins
  }
  ParsePipeline(const ParsePipeline&) = delete;
  ParsePipeline& operator=(const ParsePipeline&) = delete;

  bool full() {
    std::lock_guard lock(mutex_);
    return slots_.size() >= window_;
  }
  bool empty() {
    std::lock_guard lock(mutex_);
    return slots_.empty();
  }
  void submit(fs::path root, fs::path file) {
    {
      std::lock_guard lock(mutex_);
      slots_.push_back(std::make_unique<Slot>(Slot{std::move(root), std::move(file)}));
    }
    work_ready_.notify_one();
  }
  // The oldest file's outcome, once parsed; its file's path beside it.
  std::pair<fs::path, Result<IndexedFile>> take_oldest() {
    std::unique_lock lock(mutex_);
    Slot& oldest = *slots_.front();
    result_ready_.wait(lock, [&] { return oldest.result.has_value(); });
    std::pair<fs::path, Result<IndexedFile>> out{std::move(oldest.file), std::move(*oldest.result)};
    slots_.pop_front();
    --claimed_;
    return out;
  }

 private:
  struct Slot {
    fs::path root;
    fs::path file;
    std::optional<Result<IndexedFile>> result;
  };

  void work() {
    std::optional<CatalogConnection> db;  // this thread's parse-cache reads
    while (true) {
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || claimed_ < slots_.size(); });
        if (stopping_) return;
        slot = slots_[claimed_++].get();
      }
      Result<IndexedFile> result = run_guarded([&] {
        if (cancel_requested()) return Result<IndexedFile>(Error{kWorkStoppedText});
        if (!is_visual_candidate_path(slot->file)) return parse_indexed_file(job_, db, slot->root, slot->file);
        std::lock_guard visual(visual_turn_);
        return parse_indexed_file(job_, db, slot->root, slot->file);
      });
      {
        std::lock_guard lock(mutex_);
        slot->result = std::move(result);
      }
      result_ready_.notify_all();
    }
  }

  const FileJob& job_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable result_ready_;
  std::deque<std::unique_ptr<Slot>> slots_;  // in the walk's order
  size_t claimed_ = 0;                       // the first slots, taken by a thread
  bool stopping_ = false;
  std::mutex visual_turn_;
  std::vector<std::jthread> threads_;
};

// The folders no walk enters: the knowledge index's own files (each run writes
// them), the application data folder (the store and the credentials) and the
// kernel's views (a process's environment is no document).
struct PassedOver {
  std::vector<fs::path> folders;
  std::set<FileId> ids;

  bool holds_real_path(const fs::path& real) const {
    for (const auto& folder : folders)
      if (real == folder || lies_strictly_inside(real, folder)) return true;
    return false;
  }
};

PassedOver passed_over_folders(AppState& state) {
  PassedOver out;
  std::vector<fs::path> candidates = {app_data_dir()};
  for (const char* view : kKernelViewFolders) candidates.emplace_back(view);
  if (auto index_root = knowledge_index_root(state); index_root.ok()) candidates.push_back(*index_root);
  for (const auto& folder : candidates) {
    auto real = real_path_text(folder);
    if (!real) continue;
    out.folders.emplace_back(*real);
    if (auto id = file_id(folder)) out.ids.insert(*id);
  }
  return out;
}

class SourceWalk {
 public:
  SourceWalk(FileJob job, PassedOver passed_over) : job_(std::move(job)), passed_over_(std::move(passed_over)) {}

  // A failed Result: the source fails (its root cannot be listed, or the
  // index itself failed).
  Status walk_root(const fs::path& root) {
    real_root_ = real_path_text(root).value_or(std::string());
    if (lies_in_a_workspace_index(root)) return ok_status();
    parallel_ = true;
    ZARVO_TRY_STATUS(walk_tree(root));
    // The files still parsed are taken in order.
    while (pipeline_ && !pipeline_->empty()) ZARVO_TRY_STATUS(take_oldest());
    return ok_status();
  }

  Status index_single_file(const fs::path& root, const fs::path& file) { return index_entry_file(root, file); }

  bool passed_over_by_real_path(const fs::path& path) const {
    auto real = real_path_text(path);
    return real && passed_over_.holds_real_path(*real);
  }

  // Records the skipped paths and clears those that now succeeded.
  Status record_errors() {
    if (failures_.empty() && successes_.empty()) return ok_status();
    return record_index_errors(job_.state, failures_, successes_);
  }

 private:
  // One folder being walked: its entry names (read whole, the folder closed
  // again) and the next one to visit. The walk keeps one of these per level
  // and one path, so its memory grows with the depth, not its square.
  struct Level {
    std::vector<std::string> names;
    size_t next = 0;
    size_t path_length = 0;  // of `path_` while this folder is walked
  };

  // Walks the root and every folder below it without recursion.
  Status walk_tree(const fs::path& root) {
    path_ = root.string();
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();  // entries are joined with one '/'
    ZARVO_TRY_STATUS(enter_folder(true));
    while (!levels_.empty()) {
      Level& level = levels_.back();
      path_.resize(level.path_length);
      if (level.next == level.names.size()) {
        const bool is_root = levels_.size() == 1;
        if (!is_root) ZARVO_TRY_STATUS(note_success(path_));
        levels_.pop_back();
        continue;
      }
      const std::string& name = level.names[level.next++];
      // A folder named "index" right inside a ".zarvo" folder is a space's
      // index: the rest of the path was tested on the way down.
      const bool index_folder = name == "index" && fs::path(path_).filename() == ".zarvo";
      if (path_.empty() || path_.back() != '/') path_.push_back('/');
      path_ += name;
      ZARVO_TRY_STATUS(visit_entry(root, index_folder));
    }
    return ok_status();
  }

  // Lists the folder at `path_` and makes it the deepest level, unless it
  // is passed over or was walked already.
  Status enter_folder(bool is_root) {
    const fs::path folder(path_);
    if (auto id = file_id(folder)) {
      if (passed_over_.ids.count(*id)) return ok_status();
      // A folder reached again (a link cycle) is not walked twice.
      if (!visited_.insert(*id).second) return ok_status();
    }
    auto names = list_folder_names(path_);
    if (!names.ok()) {
      if (is_root) return make_error(names.error());
      skipped(folder, names.error());
      return ok_status();
    }
    levels_.push_back(Level{std::move(names).value(), 0, path_.size()});
    return ok_status();
  }

  Status visit_entry(const fs::path& root, bool index_folder) {
    const fs::path entry(path_);
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return ok_status();
    if (S_ISLNK(st.st_mode)) {
      // A link is followed only while its real path stays inside the root,
      // as the knowledge tool's Read decides: what it names elsewhere (a
      // file, a folder, the process's environment) is no document of this
      // source.
      auto real = real_path_text(entry);
      if (!real || !link_target_admitted(*real)) return ok_status();
      if (::stat(entry.c_str(), &st) != 0) return ok_status();
    }
    if (S_ISDIR(st.st_mode)) return index_folder ? ok_status() : enter_folder(false);
    if (S_ISREG(st.st_mode)) return index_entry_file(root, entry);
    return ok_status();  // neither file nor folder
  }

  bool link_target_admitted(const std::string& real) const {
    if (real_root_.empty() || !real_path_lies_within(real, real_root_)) return false;
    return !passed_over_.holds_real_path(real) && !lies_in_a_workspace_index(real);
  }

  // The file is checked now and parsed here or on the pipeline's threads;
  // what it ends with is taken in the walk's order.
  Status index_entry_file(const fs::path& root, const fs::path& file) {
    if (cancel_requested()) return Error{kWorkStoppedText};
    if (std::optional<IndexedFile> done = checked_before_parse(job_, file)) return take(file, *done);
    ZARVO_TRY_STATUS(read_walk_settings(job_));
    const size_t threads = file_parse_threads();
    if (!parallel_ || threads < 2) {
      ZARVO_TRY_ASSIGN(IndexedFile indexed, parse_indexed_file(job_, db_, root, file));
      return take(file, indexed);
    }
    if (!pipeline_) pipeline_.emplace(job_, threads);
    while (pipeline_->full()) ZARVO_TRY_STATUS(take_oldest());
    pipeline_->submit(root, file);
    return ok_status();
  }

  Status take_oldest() {
    auto [file, indexed] = pipeline_->take_oldest();
    if (!indexed.ok()) return std::move(indexed).take_error();
    return take(file, *indexed);
  }

  Status take(const fs::path& file, IndexedFile& indexed) {
    if (indexed.file_error) {
      skipped(file, *indexed.file_error);
      return ok_status();
    }
    ZARVO_TRY_STATUS(hand_over(job_, indexed));
    return note_success(file.string());
  }

  // Only a path with a recorded error is kept, to clear it: a walk holds no
  // list of everything it indexed.
  Status note_success(const std::string& path) {
    if (!recorded_) {
      ZARVO_TRY_ASSIGN(recorded_, recorded_error_paths(job_.state));
    }
    if (recorded_->count(path)) successes_.push_back(path);
    return ok_status();
  }

  void skipped(const fs::path& path, const std::string& error) {
    write_error_line(redact_text("[Zarvo knowledge index] skipped " + path.string() + ": " + error, 8000));
    failures_.emplace_back(path.string(), error);
  }

  static Status record_index_errors(AppState& state, const std::vector<std::pair<std::string, std::string>>& failures,
                                    const std::vector<std::string>& successes);

  using PathSet = std::set<std::string, std::less<>>;
  static Result<PathSet> recorded_error_paths(AppState& state);

  FileJob job_;
  PassedOver passed_over_;
  std::optional<CatalogConnection> db_;  // the parse-cache reads of this thread
  bool parallel_ = false;                // a folder's files may parse on threads
  std::optional<ParsePipeline> pipeline_;
  fs::path real_root_;  // where every followed link must stay
  std::string path_;    // of the entry being visited
  std::vector<Level> levels_;
  std::optional<PathSet> recorded_;
  std::set<FileId> visited_;
  std::vector<std::pair<std::string, std::string>> failures_;
  std::vector<std::string> successes_;
};

Result<SourceWalk::PathSet> SourceWalk::recorded_error_paths(AppState& state) {
  ZARVO_TRY_ASSIGN(CatalogConnection db, ensure_and_open_knowledge_catalog(state));
  PathSet recorded;
  ZARVO_TRY_ASSIGN(CatalogStatement * stmt, db.cached("SELECT path FROM knowledge_index_errors"));
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt->step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string path, stmt->text(0));
    recorded.insert(std::move(path));
  }
  stmt->reset();
  return recorded;
}

Status SourceWalk::record_index_errors(AppState& state,
                                       const std::vector<std::pair<std::string, std::string>>& failures,
                                       const std::vector<std::string>& successes) {
  ZARVO_TRY_ASSIGN(CatalogConnection db, ensure_and_open_knowledge_catalog(state));
  // The successes kept are recorded paths already.
  std::vector<const std::string*> cleared;
  for (const auto& path : successes) cleared.push_back(&path);
  if (failures.empty() && cleared.empty()) return ok_status();
  ZARVO_TRY_ASSIGN(CatalogTransaction transaction, CatalogTransaction::begin(db));
  for (const std::string* path : cleared) {
    ZARVO_TRY_ASSIGN(CatalogStatement * stmt, db.cached("DELETE FROM knowledge_index_errors WHERE path = ?1"));
    ZARVO_TRY_STATUS(stmt->bind(1, *path).run());
  }
  const std::string now = now_millis_text();
  for (const auto& [path, message] : failures) {
    ZARVO_TRY_ASSIGN(CatalogStatement * stmt,
                     db.cached("INSERT INTO knowledge_index_errors (path, message, updated_at) VALUES (?1, ?2, ?3) "
                               "ON CONFLICT(path) DO UPDATE SET message = excluded.message, "
                               "updated_at = excluded.updated_at"));
    ZARVO_TRY_STATUS(stmt->bind(1, path).bind(2, message).bind(3, now).run());
  }
  return transaction.commit();
}

}  // namespace

void set_file_parse_threads(size_t threads) { g_parse_threads = threads; }

size_t file_parse_threads() {
  if (const size_t set = g_parse_threads.load()) return set;
  const size_t cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, kMaxFileParseThreads);
}

void set_file_parse_hook(std::function<void()> hook) { g_parse_hook = std::move(hook); }

Status index_knowledge_file(AppState& state, const std::string& source_id, const std::string& source_name,
                            const fs::path& root_folder, const fs::path& file_path, const std::string& updated_at,
                            bool require_current_parser, std::vector<DocumentBlockRecord>& blocks,
                            std::vector<CanonicalDocumentRow>& rows, VisualCandidateSet* visual_candidates) {
  // Kept aside until the file is done: nothing is appended when it fails.
  std::vector<DocumentBlockRecord> file_blocks;
  std::vector<CanonicalDocumentRow> file_rows;
  const IndexedFileSink sink = collecting_sink(file_blocks, file_rows);
  WalkReads reads;
  FileJob job{state, reads, source_id, source_name, updated_at, require_current_parser, visual_candidates, sink};
  std::optional<IndexedFile> indexed = checked_before_parse(job, file_path);
  if (!indexed) {
    ZARVO_TRY_STATUS(read_walk_settings(job));
    std::optional<CatalogConnection> db;
    ZARVO_TRY_ASSIGN(indexed, parse_indexed_file(job, db, root_folder, file_path));
  }
  if (indexed->file_error) return make_error(*indexed->file_error);
  ZARVO_TRY_STATUS(hand_over(job, *indexed));
  for (CanonicalDocumentRow& row : file_rows) rows.push_back(std::move(row));
  for (DocumentBlockRecord& block : file_blocks) blocks.push_back(std::move(block));
  return ok_status();
}

Result<SourceIndexResult> index_document_source_path(AppState& state, const std::string& source_id,
                                                     const std::string& source_name, const fs::path& source_root,
                                                     const std::string& updated_at, bool require_current_parser,
                                                     VisualCandidateSet* visual_candidates) {
  SourceIndexResult out;
  const IndexedFileSink sink = collecting_sink(out.blocks, out.rows);
  ZARVO_TRY_STATUS(walk_document_source(state, source_id, source_name, source_root, updated_at,
                                        require_current_parser, visual_candidates, sink));
  return out;
}

Status walk_document_source(AppState& state, const std::string& source_id, const std::string& source_name,
                            const fs::path& source_root, const std::string& updated_at, bool require_current_parser,
                            VisualCandidateSet* visual_candidates, const IndexedFileSink& sink) {
  WalkReads reads;
  FileJob job{state, reads, source_id, source_name, updated_at, require_current_parser, visual_candidates, sink};
  SourceWalk walk(job, passed_over_folders(state));
  if (walk.passed_over_by_real_path(source_root)) return ok_status();
  struct stat st {};
  if (::stat(source_root.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    const fs::path parent = source_root.parent_path();
    if (S_ISREG(st.st_mode))
      ZARVO_TRY_STATUS(walk.index_single_file(parent.empty() ? source_root : parent, source_root));
  } else {
    ZARVO_TRY_STATUS(walk.walk_root(source_root));
  }
  return walk.record_errors();
}

}  // namespace zarvo
