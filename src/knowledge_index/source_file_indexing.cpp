// The walk of a document source and the indexing of one file.
#include "knowledge_index/source_file_indexing.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "core/error_output.h"
#include "core/paths.h"
#include "document_parse/canonical_builder.h"
#include "document_parse/visual_document_parse.h"
#include "document_parse/visual_llm.h"
#include "file_refs/file_confinement.h"
#include "file_refs/opened_files.h"
#include "file_refs/opened_subfolders.h"
#include "helpers/text_basics.h"
#include "helpers/path_containment.h"
#include "helpers/time_ids.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_builder.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/files_prepared_ahead.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_fingerprint.h"
#include "knowledge_index/visual_candidate_path.h"
#include "knowledge_index/visual_index_settings.h"
#include "knowledge_index/visual_staleness.h"
#include "knowledge_index/visual_unit_store.h"
#include "logging/redaction.h"
#include "file_refs/document_source_seal.h"
#include "file_refs/document_source_unread.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

// What one file's indexing ends with: nothing, or the file's own fault (it
// is skipped); a failed Result is a fault of the index itself.
using FileOutcome = Result<std::optional<std::string>>;
const std::optional<std::string> kFileDone;

// What a walk reads once rather than for every file: the settings, whether
// the stored index versions allow reusing a parse, and one connection for the
// parse-cache lookups.
struct WalkReads {
  std::optional<VisualIndexSettings> visual;
  std::optional<DocumentParserSettings> parser;
  std::optional<bool> cache_versions_current;
  std::optional<SqliteConnection> db;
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

struct FileJob {
  AppState& state;
  WalkReads& reads;
  const std::string& source_id;
  const std::string& source_name;
  const std::string& updated_at;
  bool require_current_parser;
  VisualCandidateSet* visual_candidates;
  const IndexedFileSink& sink;
  // The stored documents a file may keep unchanged, when the sink takes them.
  const StoredDocuments* stored = nullptr;
  // The folder every file read lies beneath, opened once at the walk's
  // start, and the folders no file read lies in: a file is opened beneath
  // the one and judged against the other.
  const std::optional<OpenedFolder>* root_folder = nullptr;
  const PassedOver* passed_over = nullptr;
};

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

// The parse cache: with the strict flag a document of the current parser
// (when the stored index versions allow reuse), else the latest of this path
// and content whatever its parser.
Result<std::optional<CanonicalDocument>> cached_document(const FileJob& job, const std::string& path_text,
                                                         const std::string& content_hash) {
  WalkReads& reads = job.reads;
  if (job.require_current_parser && !reads.cache_versions_current) {
    ZARVO_TRY_ASSIGN(reads.cache_versions_current, canonical_cache_versions_current(job.state));
  }
  if (job.require_current_parser && !*reads.cache_versions_current) return std::optional<CanonicalDocument>{};
  if (!reads.db) {
    ZARVO_TRY_ASSIGN(reads.db, ensure_and_open_knowledge_catalog(job.state));
  }
  if (job.require_current_parser) return find_current_parser_document(*reads.db, path_text, content_hash);
  return find_latest_document_by_hash(*reads.db, path_text, content_hash);
}

// A file whose stored document the parse cache would give back, with the
// run's identity, keeps its rows as they are: that document's id. A picture
// goes the whole way while visual indexing is on (its visual results may be
// stale or missing), and so does a document with visual results. A PDF read
// from its text layer keeps its rows: the same content gives the same text
// whatever the visual settings, and only a PDF without one has its pages
// rendered for the vision model.
Result<std::optional<std::string>> kept_document(const FileJob& job, const fs::path& root, const fs::path& file,
                                                 const std::string& content_hash) {
  if (!job.stored || !job.sink.keep_document) return std::optional<std::string>();
  WalkReads& reads = job.reads;
  if (!reads.visual) {
    ZARVO_TRY_ASSIGN(reads.visual, load_visual_index_settings(job.state));
  }
  const bool pdf = lower_file_extension(file).value_or("") == "pdf";
  if (reads.visual->enabled && is_visual_candidate_path(file) && !pdf) return std::optional<std::string>();
  if (job.require_current_parser && !reads.cache_versions_current) {
    ZARVO_TRY_ASSIGN(reads.cache_versions_current, canonical_cache_versions_current(job.state));
  }
  if (job.require_current_parser && !*reads.cache_versions_current) return std::optional<std::string>();
  const std::string root_text = root.string();
  const std::string path_text = file.string();
  const std::string relative = relative_path_text(root, file);
  return unchanged_stored_document(*job.stored, {job.source_id, job.source_name, root_text, path_text, relative,
                                                 content_hash, job.updated_at, pdf});
}

// What the walk decides about a file before its content is read: passed
// over (not a regular file, too large, a candidate indexed already), failed,
// or to be read (its size).
struct Admission {
  FileOutcome passed = kFileDone;
  std::optional<uint64_t> size;
  std::optional<std::string> duplicate;  // the candidate's real path, logged when its turn comes
};

Admission admit_file(const FileJob& job, const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {std::optional(errno_error_text(errno)), std::nullopt, std::nullopt};
  // Only regular files are read: a named pipe or a device would hold the run.
  if (!S_ISREG(st.st_mode)) return {};
  if (static_cast<uint64_t>(st.st_size) > source_file_size_limit(file)) return {};
  if (job.visual_candidates && is_visual_candidate_path(file)) {
    std::string canonical = real_path_text(file).value_or(file.string());
    if (!job.visual_candidates->insert(canonical).second) return {kFileDone, std::nullopt, std::move(canonical)};
  }
  return {kFileDone, static_cast<uint64_t>(st.st_size), std::nullopt};
}

void log_duplicate_candidate(const std::string& canonical) {
  visual_index_log("skipped_duplicate_candidate path=" + canonical);
}

// The file the walk judged, opened beneath the source's folder as it was
// opened at the walk's start: a link the walk admitted (one inside the root)
// is followed, one swapped in since for a folder on the way (or for the root)
// leads nowhere, and what was opened is judged again where it lies. The hash
// and the parse read this file, never the name. A failure is the file's own:
// it is skipped.
Result<OpenedFile> open_source_file(const FileJob& job, const fs::path& file) {
  if (!job.root_folder || !*job.root_folder) return make_error("the source folder cannot be opened");
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, open_file_beneath(file, **job.root_folder));
  if (!opened) return make_error("not read: it no longer leads to a regular file inside the source folder");
  if ((job.passed_over && job.passed_over->holds_real_path(opened->real_path)) ||
      lies_in_a_workspace_app_folder(opened->real_path))
    return make_error("not read: it leads into a folder the index never enters");
  return std::move(*opened);
}

// A file opened, hashed and looked up in the parse cache, before its parse:
// done (`finished`: failed, passed over, kept), or its document taken from
// the cache, or due to be parsed.
struct LookedUpFile {
  PreparedSourceFile finished_as;
  bool finished = false;
  std::optional<OpenedFile> opened;
  std::string content_hash;
  std::optional<CanonicalDocument> document;

  bool parse_due() const { return !finished && !document; }
};

Result<LookedUpFile> look_up_file(const FileJob& job, const fs::path& root, const fs::path& file) {
  LookedUpFile out;
  const std::string path_text = file.string();
  auto opened = open_source_file(job, file);
  if (!opened.ok()) {
    out.finished = true;
    out.finished_as.error = opened.error();
    return out;
  }
  // Grown past the limit since the walk looked: passed over, as it would be.
  if (opened->size > source_file_size_limit(file)) {
    out.finished = true;
    return out;
  }
  auto fingerprint = remembered_opened_fingerprint(file, opened->file.fd);
  if (!fingerprint.ok()) {
    out.finished = true;
    out.finished_as.error = fingerprint.error();
    return out;
  }
  WalkReads& reads = job.reads;
  if (!reads.visual) {
    ZARVO_TRY_ASSIGN(reads.visual, load_visual_index_settings(job.state));
  }
  ZARVO_TRY_ASSIGN(out.finished_as.kept_document_id, kept_document(job, root, file, fingerprint->content_hash));
  if (out.finished_as.kept_document_id) {
    out.finished = true;
    return out;
  }
  const VisualIndexSettings& visual = *reads.visual;
  ZARVO_TRY_ASSIGN(out.document, cached_document(job, path_text, fingerprint->content_hash));
  if (out.document) {
    adopt_cached_parser(*out.document);
    // A stale visual result is parsed again (with the vision model).
    if (job.require_current_parser && visual.enabled && has_stale_visual_units(*out.document, visual))
      out.document.reset();
  }
  out.opened = std::move(*opened);
  out.content_hash = fingerprint->content_hash;
  return out;
}

// The file's row and, with `build_blocks`, its blocks (and with
// `with_anchors` their anchors); without, its document, whose blocks are made
// one at a time as they are handed over. A PDF's `text_layer`, when given,
// was read from the file looked up.
Result<PreparedSourceFile> finish_file(const FileJob& job, const fs::path& root, const fs::path& file,
                                       LookedUpFile looked_up, bool build_blocks, bool with_anchors,
                                       PdfTextLayer* text_layer = nullptr) {
  if (looked_up.finished) return std::move(looked_up.finished_as);
  PreparedSourceFile out;
  WalkReads& reads = job.reads;
  std::optional<CanonicalDocument> document = std::move(looked_up.document);
  if (!document) {
    if (!reads.parser) {
      ZARVO_TRY_ASSIGN(reads.parser, load_parser_settings(job.state));
    }
    auto parsed = build_canonical_document(job.source_id, root, file, *looked_up.opened, *reads.visual, *reads.parser,
                                           text_layer);
    if (!parsed.ok()) {
      out.error = parsed.error();
      return out;
    }
    if (!*parsed) return out;
    document = std::move(**parsed);
  }

  auto row = canonical_document_row(*document, looked_up.content_hash, job.updated_at);
  if (!row.ok()) {
    out.error = row.error();
    return out;
  }
  const std::string root_text = root.string();
  if (document->visual_manifest) {
    auto blocks = build_document_blocks(*document, job.source_name, root_text, job.updated_at);
    if (!blocks.ok()) {
      out.error = blocks.error();
      return out;
    }
    out.row = std::move(*row);
    out.visual = true;
    out.blocks = std::move(*blocks);
    return out;
  }
  out.row = std::move(*row);
  if (!build_blocks) {
    out.document = std::move(*document);
    return out;
  }
  // Each block's text is let go of once its record is made.
  for (size_t i = 0; i < document->blocks.size(); ++i) {
    std::optional<DocumentBlockRecord> block =
        build_document_block(*document, i, job.source_name, root_text, job.updated_at);
    std::string().swap(document->blocks[i].text);
    if (!block) continue;
    if (with_anchors) out.anchors.push_back(block_anchor_spans(*block));
    out.blocks.push_back(std::move(*block));
  }
  return out;
}

Result<PreparedSourceFile> prepare_file(const FileJob& job, const fs::path& root, const fs::path& file,
                                        bool build_blocks, bool with_anchors) {
  ZARVO_TRY_ASSIGN(LookedUpFile looked_up, look_up_file(job, root, file));
  return finish_file(job, root, file, std::move(looked_up), build_blocks, with_anchors);
}

// Hands a prepared file to the sink: its row first, then its blocks in
// order. A document with visual results is stored now, so a long run keeps
// what the vision model already answered.
FileOutcome deliver_file(const FileJob& job, const fs::path& root, PreparedSourceFile& prepared) {
  if (prepared.error) return std::optional(std::move(*prepared.error));
  if (prepared.kept_document_id) {
    ZARVO_TRY_STATUS(job.sink.keep_document(*prepared.kept_document_id));
    return kFileDone;
  }
  if (!prepared.row) return kFileDone;
  if (prepared.visual) {
    if (job.sink.settle) ZARVO_TRY_STATUS(job.sink.settle());
    ZARVO_TRY_STATUS(store_visual_document(job.state, *prepared.row, prepared.blocks));
  }
  ZARVO_TRY_STATUS(job.sink.take_row(std::move(*prepared.row)));
  if (prepared.document) {
    // The row goes first, then one block at a time, each block's text let go
    // of once its record is made: the document's text is never copied whole.
    CanonicalDocument& document = *prepared.document;
    const std::string root_text = root.string();
    for (size_t i = 0; i < document.blocks.size(); ++i) {
      std::optional<DocumentBlockRecord> block =
          build_document_block(document, i, job.source_name, root_text, job.updated_at);
      std::string().swap(document.blocks[i].text);
      if (block) ZARVO_TRY_STATUS(job.sink.take_block(std::move(*block)));
    }
    return kFileDone;
  }
  const bool with_anchors = prepared.anchors.size() == prepared.blocks.size() && job.sink.take_block_with_anchors;
  for (size_t i = 0; i < prepared.blocks.size(); ++i) {
    if (with_anchors)
      ZARVO_TRY_STATUS(job.sink.take_block_with_anchors(std::move(prepared.blocks[i]), std::move(prepared.anchors[i])));
    else ZARVO_TRY_STATUS(job.sink.take_block(std::move(prepared.blocks[i])));
  }
  return kFileDone;
}

FileOutcome index_file(const FileJob& job, const fs::path& root, const fs::path& file) {
  Admission admission = admit_file(job, file);
  if (admission.duplicate) log_duplicate_candidate(*admission.duplicate);
  if (!admission.size) return std::move(admission.passed);
  ZARVO_TRY_ASSIGN(PreparedSourceFile prepared, prepare_file(job, root, file, false, false));
  return deliver_file(job, root, prepared);
}

// Files whose parse reads only the file itself and yields no more text than
// a few times its size: only they are prepared ahead, so neither a parsing
// service nor the vision model is asked out of the walk's order, and no
// archive's inflated text is held beside the writer's.
bool prepared_ahead_kind(const fs::path& file, const DocumentParserSettings& parser) {
  for (const auto* endpoint : {&parser.docling_endpoint, &parser.tika_endpoint, &parser.unstructured_endpoint})
    if (*endpoint && !is_blank(**endpoint)) return false;
  const std::string ext = lower_file_extension(file).value_or("");
  for (std::string_view kept :
       {"docx", "pptx", "xlsx", "eml", "zip", "pdf", "png", "jpg", "jpeg", "tif", "tiff", "bmp", "heic", "webp"})
    if (ext == kept) return false;
  return true;
}

// The bytes a text file's prepared form is counted as while it is prepared:
// its text, the normalised text, the quotes and the document's JSON, with
// room for what each block adds.
size_t prepared_ahead_estimate(uint64_t size) { return static_cast<size_t>(size) * 6 + 4096; }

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
  SourceWalk(FileJob job, PassedOver passed_over) : job_(std::move(job)), passed_over_(std::move(passed_over)) {
    job_.root_folder = &root_folder_;
    job_.passed_over = &passed_over_;
  }
  SourceWalk(const SourceWalk&) = delete;
  SourceWalk& operator=(const SourceWalk&) = delete;

  // A failed Result: the source fails (its root cannot be listed, or the
  // index itself failed).
  Status walk_root(const fs::path& root, const SourceRootClaim* claim) {
    hold_root_folder(root);
    if (!root_claim_holds(root, claim)) return ok_status();
    return walk_tree(root);
  }

  // A root that is one file: it is read beneath `within` (the folder its
  // caller judged it by), else beneath the folder it really lies in.
  Status index_single_file(const fs::path& root, const fs::path& file, const std::optional<fs::path>& within,
                           const SourceRootClaim* claim) {
    if (within) hold_root_folder(*within);
    else if (auto real = real_path_text(file)) hold_root_folder(fs::path(*real).parent_path());
    if (!root_claim_holds(file, claim)) return ok_status();
    return index_entry_file(root, file);
  }

  // Whether the folder opened for a registered source may be read: one in
  // the workspace always (the agent's commands reach it anyway), another
  // only where the source's seal holds for it. Passed over, the source's
  // folder records why.
  // A folder read again (added once more in the window) has the reason
  // recorded before cleared.
  bool root_claim_holds(const fs::path& named, const SourceRootClaim* claim) {
    if (!claim || !root_folder_) return true;
    if (real_path_in_workspace(job_.state, real_root_) ||
        document_source_seal_holds(claim->seal, job_.source_id, real_root_)) {
      (void)note_success(named.string());
      return true;
    }
    skipped(named, unsealed_source_text(claim->seal));
    root_folder_.reset();
    return false;
  }

  // The folder files are opened beneath, opened now; where it cannot be,
  // every file fails on its own.
  void hold_root_folder(const fs::path& folder) {
    auto opened = open_folder(folder);
    if (!opened.ok()) {
      root_error_ = opened.error();
      return;
    }
    real_root_ = opened->real_path;
    root_folder_ = std::move(*opened);
  }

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
    start_preparing_ahead();
    path_ = root.string();
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();  // entries are joined with one '/'
    ZARVO_TRY_STATUS(enter_folder(true));
    while (!levels_.empty()) {
      Level& level = levels_.back();
      path_.resize(level.path_length);
      if (level.next == level.names.size()) {
        const bool is_root = levels_.size() == 1;
        if (!is_root) ZARVO_TRY_STATUS(folder_done(path_));
        levels_.pop_back();
        continue;
      }
      const std::string& name = level.names[level.next++];
      if (path_.empty() || path_.back() != '/') path_.push_back('/');
      path_ += name;
      // A space's own ".zarvo" is passed over whole: the rest of the path was
      // tested on the way down.
      const bool app_folder = name == ".zarvo" && is_workspace_app_folder(path_);
      ZARVO_TRY_STATUS(visit_entry(root, app_folder));
      if (ahead_) ZARVO_TRY_STATUS(hand_over_steps(ahead_limits_.files));
    }
    return ahead_ ? hand_over_steps(0) : ok_status();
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
    auto names = listed_names(folder);
    if (!names.ok()) {
      if (is_root) return make_error(names.error());
      return folder_failed(folder, names.error());
    }
    // A folder exchanged for a link that leads out since it was seen: nothing of the source.
    if (!*names) return ok_status();
    levels_.push_back(Level{std::move(*names).value(), 0, path_.size()});
    return ok_status();
  }

  // The names of a folder of the source, listed beneath the root folder
  // opened (never by the folder's name again).
  Result<std::optional<std::vector<std::string>>> listed_names(const fs::path& folder) {
    if (!root_folder_) return make_error(root_error_.empty() ? errno_error_text(ENOENT) : root_error_);
    return folder_names_beneath(folder, *root_folder_);
  }

  Status visit_entry(const fs::path& root, bool app_folder) {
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
    if (S_ISDIR(st.st_mode)) return app_folder ? ok_status() : enter_folder(false);
    if (S_ISREG(st.st_mode)) return ahead_ ? queue_file(root, entry) : index_entry_file(root, entry);
    return ok_status();  // neither file nor folder
  }

  bool link_target_admitted(const std::string& real) const {
    if (real_root_.empty() || !real_path_lies_within(real, real_root_)) return false;
    return !passed_over_.holds_real_path(real) && !lies_in_a_workspace_app_folder(real);
  }

  Status index_entry_file(const fs::path& root, const fs::path& file) {
    ZARVO_TRY_ASSIGN(std::optional<std::string> file_error, index_file(job_, root, file));
    if (file_error) skipped(file, *file_error);
    else ZARVO_TRY_STATUS(note_success(file.string()));
    return ok_status();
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

  // What a walk that prepares files ahead has reached and not yet handed
  // over, in its order: files (by their number in the window), folders
  // done, and what failed or was passed over, each handled in its turn as
  // the walk without workers handles it at once.
  struct Step {
    enum class Kind { file, passed, failed, duplicate, kept } kind;
    fs::path path;
    std::string text;  // the failure, the duplicate's real path, or the kept document's id
    uint64_t number = 0;
    uint64_t size = 0;  // of a file, as admitted
  };

  // Settings read now rather than at the first file: should one fail, the
  // walk goes on without workers and meets the failure where it would.
  void start_preparing_ahead() {
    ahead_limits_ = prepared_ahead_limits();
    if (ahead_limits_.threads == 0) return;
    WalkReads& reads = job_.reads;
    if (!reads.visual) {
      auto visual = load_visual_index_settings(job_.state);
      if (!visual.ok()) return;
      reads.visual = std::move(*visual);
    }
    if (!reads.parser) {
      auto parser = load_parser_settings(job_.state);
      if (!parser.ok()) return;
      reads.parser = std::move(*parser);
    }
    if (job_.require_current_parser && !reads.cache_versions_current) {
      auto current = canonical_cache_versions_current(job_.state);
      if (!current.ok()) return;
      reads.cache_versions_current = *current;
    }
    const bool with_anchors = static_cast<bool>(job_.sink.take_block_with_anchors);
    auto make_preparer = [this, visual = *reads.visual, parser = *reads.parser, current = reads.cache_versions_current,
                          with_anchors]() -> FilesPreparedAhead::Preparer {
      // Each worker its own reads and its own catalog connection.
      auto reads = std::make_shared<WalkReads>();
      reads->visual = visual;
      reads->parser = parser;
      reads->cache_versions_current = current;
      return [this, reads, with_anchors](const fs::path& root, const fs::path& file) {
        const FileJob job{job_.state,       *reads,          job_.source_id,
                          job_.source_name, job_.updated_at, job_.require_current_parser,
                          nullptr,          job_.sink,       job_.stored,
                          job_.root_folder, job_.passed_over};
        return prepare_file(job, root, file, true, with_anchors);
      };
    };
    ahead_ = std::make_unique<FilesPreparedAhead>(ahead_limits_, std::move(make_preparer));
  }

  Status queue_file(const fs::path& root, const fs::path& file) {
    Admission admission = admit_file(job_, file);
    if (admission.duplicate) {
      steps_.push_back({Step::Kind::duplicate, file, std::move(*admission.duplicate), 0});
    } else if (!admission.size) {
      if (*admission.passed) steps_.push_back({Step::Kind::failed, file, std::move(**admission.passed), 0});
      else steps_.push_back({Step::Kind::passed, file, {}, 0});
    } else if (auto kept = kept_on_this_thread(root, file); !kept.ok()) {
      return std::move(kept).take_error();
    } else if (*kept) {
      steps_.push_back({Step::Kind::kept, file, std::move(**kept), 0});
    } else {
      const bool ahead = prepared_ahead_kind(file, *job_.reads.parser);
      const uint64_t number = ahead_->add(root, file, prepared_ahead_estimate(*admission.size), ahead);
      steps_.push_back({Step::Kind::file, file, {}, number, *admission.size});
      ahead_root_ = root;
    }
    return ok_status();
  }

  // A file this process hashed before and that did not change since is
  // known kept without a worker: only its status is read.
  Result<std::optional<std::string>> kept_on_this_thread(const fs::path& root, const fs::path& file) {
    if (!job_.stored || !job_.sink.keep_document) return std::optional<std::string>();
    std::optional<SourceFingerprint> remembered = fingerprint_if_remembered(file);
    if (!remembered) return std::optional<std::string>();
    return kept_document(job_, root, file, remembered->content_hash);
  }

  Status folder_done(const std::string& path) {
    if (!ahead_) return note_success(path);
    steps_.push_back({Step::Kind::passed, fs::path(path), {}, 0});
    return ok_status();
  }

  Status folder_failed(const fs::path& folder, const std::string& error) {
    if (!ahead_) {
      skipped(folder, error);
      return ok_status();
    }
    steps_.push_back({Step::Kind::failed, folder, error, 0});
    return ok_status();
  }

  // Hands over the steps in order until at most `keep` wait.
  Status hand_over_steps(size_t keep) {
    while (steps_.size() > keep) {
      Step step = std::move(steps_.front());
      steps_.pop_front();
      ZARVO_TRY_STATUS(hand_over(step));
    }
    return ok_status();
  }

  Status hand_over(Step& step) {
    switch (step.kind) {
      case Step::Kind::passed: return note_success(step.path.string());
      case Step::Kind::failed: skipped(step.path, step.text); return ok_status();
      case Step::Kind::duplicate: log_duplicate_candidate(step.text); return note_success(step.path.string());
      case Step::Kind::kept:
        ZARVO_TRY_STATUS(job_.sink.keep_document(step.text));
        return note_success(step.path.string());
      case Step::Kind::file: break;
    }
    std::optional<Result<PreparedSourceFile>> prepared = ahead_->take(step.number);
    if (!prepared && read_in_pdf_batch(step)) prepared = prepare_batched_pdf(step);
    if (!prepared) prepared = prepare_file(job_, ahead_root_, step.path, false, false);
    if (!prepared->ok()) return std::move(*prepared).take_error();
    ZARVO_TRY_ASSIGN(std::optional<std::string> file_error, deliver_file(job_, ahead_root_, **prepared));
    if (file_error) skipped(step.path, *file_error);
    else ZARVO_TRY_STATUS(note_success(step.path.string()));
    return ok_status();
  }

  // A small PDF: its text layer is read in a batch with the next ones the
  // walk reached, one confined run for them all.
  static bool read_in_pdf_batch(const Step& step) {
    return step.kind == Step::Kind::file && step.size <= kBatchedPdfBytes &&
           lower_file_extension(step.path).value_or("") == "pdf";
  }

  // The PDF `step` prepared with its text layer from a batch: the files of
  // the batch are looked up (opened, hashed, found in the parse cache or
  // not) when it is read, and the rest of each in its turn, in the walk's
  // order.
  Result<PreparedSourceFile> prepare_batched_pdf(const Step& step) {
    if (!batched_pdfs_.count(step.number)) read_pdf_batch(step);
    auto found = batched_pdfs_.find(step.number);
    BatchedPdf pdf = std::move(found->second);
    batched_pdfs_.erase(found);
    if (!pdf.looked_up.ok()) return std::move(pdf.looked_up).take_error();
    return finish_file(job_, ahead_root_, step.path, std::move(*pdf.looked_up), false, false,
                       pdf.text_layer ? &*pdf.text_layer : nullptr);
  }

  // Looks up `first` and the next small PDFs waiting, and reads the text
  // layers of those due to be parsed in one batch.
  void read_pdf_batch(const Step& first) {
    std::vector<const Step*> members{&first};
    for (const Step& next : steps_) {
      if (members.size() == kPdfTextBatchFiles) break;
      if (read_in_pdf_batch(next) && !batched_pdfs_.count(next.number)) members.push_back(&next);
    }
    std::vector<uint64_t> due;
    std::vector<int> fds;
    for (const Step* member : members) {
      auto looked_up = look_up_file(job_, ahead_root_, member->path);
      if (looked_up.ok() && looked_up->parse_due()) {
        due.push_back(member->number);
        fds.push_back(looked_up->opened->file.fd);
      }
      batched_pdfs_.emplace(member->number, BatchedPdf{std::move(looked_up), std::nullopt});
    }
    // A lone file is read alone, as it would be.
    if (fds.size() < 2) return;
    std::vector<std::optional<PdfTextLayer>> layers = extract_pdf_texts(fds);
    for (size_t i = 0; i < due.size(); ++i) batched_pdfs_.at(due[i]).text_layer = std::move(layers[i]);
  }

  // A PDF of a batch, looked up, with its text layer when the batch read it.
  struct BatchedPdf {
    Result<LookedUpFile> looked_up;
    std::optional<PdfTextLayer> text_layer;
  };
  static constexpr uint64_t kBatchedPdfBytes = uint64_t{1} << 20;

  FileJob job_;
  PassedOver passed_over_;
  fs::path real_root_;  // where every followed link must stay
  std::optional<OpenedFolder> root_folder_;
  std::string root_error_;  // why the root could not be opened
  std::string path_;        // of the entry being visited
  std::vector<Level> levels_;
  std::optional<PathSet> recorded_;
  std::set<FileId> visited_;
  std::vector<std::pair<std::string, std::string>> failures_;
  std::vector<std::string> successes_;
  PreparedAheadLimits ahead_limits_;
  fs::path ahead_root_;
  std::deque<Step> steps_;
  // The PDFs of the batch being handed over, by their number.
  std::map<uint64_t, BatchedPdf> batched_pdfs_;
  // Last, so it ends (waiting for its running workers) before what they read.
  std::unique_ptr<FilesPreparedAhead> ahead_;
};

Result<SourceWalk::PathSet> SourceWalk::recorded_error_paths(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  PathSet recorded;
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("SELECT path FROM knowledge_index_errors"));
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
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  // The successes kept are recorded paths already.
  std::vector<const std::string*> cleared;
  for (const auto& path : successes) cleared.push_back(&path);
  if (failures.empty() && cleared.empty()) return ok_status();
  ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
  for (const std::string* path : cleared) {
    ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("DELETE FROM knowledge_index_errors WHERE path = ?1"));
    ZARVO_TRY_STATUS(stmt->bind(1, *path).run());
  }
  const std::string now = now_millis_text();
  for (const auto& [path, message] : failures) {
    ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                     db.cached("INSERT INTO knowledge_index_errors (path, message, updated_at) VALUES (?1, ?2, ?3) "
                               "ON CONFLICT(path) DO UPDATE SET message = excluded.message, "
                               "updated_at = excluded.updated_at"));
    ZARVO_TRY_STATUS(stmt->bind(1, path).bind(2, message).bind(3, now).run());
  }
  return transaction.commit();
}

}  // namespace

Status index_knowledge_file(AppState& state, const std::string& source_id, const std::string& source_name,
                            const fs::path& root_folder, const fs::path& file_path, const std::string& updated_at,
                            bool require_current_parser, std::vector<DocumentBlockRecord>& blocks,
                            std::vector<CanonicalDocumentRow>& rows, VisualCandidateSet* visual_candidates) {
  // Kept aside until the file is done: nothing is appended when it fails.
  std::vector<DocumentBlockRecord> file_blocks;
  std::vector<CanonicalDocumentRow> file_rows;
  const IndexedFileSink sink = collecting_sink(file_blocks, file_rows);
  WalkReads reads;
  std::optional<OpenedFolder> opened_root;
  if (auto opened = open_folder(root_folder); opened.ok()) opened_root = std::move(*opened);
  const PassedOver passed_over = passed_over_folders(state);
  FileJob job{state, reads,   source_id,    source_name, updated_at, require_current_parser, visual_candidates,
              sink,  nullptr, &opened_root, &passed_over};
  ZARVO_TRY_ASSIGN(std::optional<std::string> file_error, index_file(job, root_folder, file_path));
  if (file_error) return make_error(*file_error);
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
  ZARVO_TRY_STATUS(walk_document_source(state, source_id, source_name, source_root, updated_at, require_current_parser,
                                        visual_candidates, sink));
  return out;
}

Status walk_document_source(AppState& state, const std::string& source_id, const std::string& source_name,
                            const fs::path& source_root, const std::string& updated_at, bool require_current_parser,
                            VisualCandidateSet* visual_candidates, const IndexedFileSink& sink,
                            const StoredDocuments* stored, const std::optional<fs::path>& within,
                            const SourceRootClaim* claim) {
  WalkReads reads;
  FileJob job{state, reads, source_id, source_name, updated_at, require_current_parser, visual_candidates,
              sink,  stored};
  SourceWalk walk(job, passed_over_folders(state));
  if (walk.passed_over_by_real_path(source_root)) return ok_status();
  // Nothing in a space's own folder is a document: judged by where the root
  // really lies, so a root spelled through that folder ("<ws>/.zarvo/../docs")
  // is the folder it leads to.
  if (auto real = real_path_text(source_root); real && lies_in_a_workspace_app_folder(*real)) return ok_status();
  struct stat st {};
  if (::stat(source_root.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    const fs::path parent = source_root.parent_path();
    if (S_ISREG(st.st_mode))
      ZARVO_TRY_STATUS(walk.index_single_file(parent.empty() ? source_root : parent, source_root, within, claim));
  } else {
    ZARVO_TRY_STATUS(walk.walk_root(source_root, claim));
  }
  if (sink.settle) ZARVO_TRY_STATUS(sink.settle());
  return walk.record_errors();
}

}  // namespace zarvo
