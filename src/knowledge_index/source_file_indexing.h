// Indexing a document source: walking its root (a folder, or one file) and
// making each file's canonical row and block rows through the parse cache or
// a fresh parse. The rows and blocks are handed back for the indexer to store
// in bulk; documents with visual indexing results are stored at once as well.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_record.h"
#include "knowledge_index/stored_documents.h"

namespace zarvo {

// The canonical paths of the visual candidates a run has indexed, so that one
// image or PDF reached under two roots or through a link is indexed once.
using VisualCandidateSet = std::unordered_set<std::string>;

struct SourceIndexResult {
  std::vector<DocumentBlockRecord> blocks;
  std::vector<CanonicalDocumentRow> rows;
};

// Where a walk hands what it indexes: each file's row, then the file's
// blocks in order, one at a time, so a sink that writes each away holds one
// block at a time. A failure of the sink fails the walk.
struct IndexedFileSink {
  std::function<Status(CanonicalDocumentRow&&)> take_row;
  std::function<Status(DocumentBlockRecord&&)> take_block;
  // When set, a block whose anchors were made with it (by a worker that
  // prepared its file ahead, `block_anchor_spans`) comes here instead.
  std::function<Status(DocumentBlockRecord&&, std::vector<BlockAnchorSpan>&&)> take_block_with_anchors = nullptr;
  // When set with the walk's stored documents, a file that keeps its stored
  // document unchanged (`unchanged_stored_document`) is neither parsed nor
  // handed over: only its document id comes here.
  std::function<Status(const std::string& document_id)> keep_document = nullptr;
  // When set, called before the walk stores anything itself (a document
  // with visual results, the errors it met): a sink that writes in the
  // background has written all it was given by then, and its failure fails
  // the walk there, as it would have at once.
  std::function<Status()> settle = nullptr;
};

// Walks `source_root` in the file system's order, following a link only
// when its real path lies inside the root's real path. A file or
// sub-folder that fails is skipped: its path and error go to
// `knowledge_index_errors` (and leave it on a later success) with a line on
// the error output. The knowledge index folder, the application data folder
// and the kernel's views ("/proc", "/sys", "/dev") are passed over, also when
// reached through links, and a folder already
// walked (by device and inode) is not entered again. A root that cannot be
// listed fails the source, and so does what no single file causes: the
// settings, the parse cache or the database failing.
Result<SourceIndexResult> index_document_source_path(AppState& state, const std::string& source_id,
                                                     const std::string& source_name,
                                                     const std::filesystem::path& source_root,
                                                     const std::string& updated_at, bool require_current_parser,
                                                     VisualCandidateSet* visual_candidates);

// The same walk, handing each file's row and blocks to `sink` as they are
// made instead of gathering them. Text files are read, parsed and cut ahead
// of the sink by a few threads of the blocking pool, within
// `prepared_ahead_limits()` (`files_prepared_ahead.h`); the sink gets every
// row, block, failure and log line in the walk's order all the same. With
// `stored` (and the sink's `keep_document`), a file that is no picture (a
// PDF only while its document is its text layer) and keeps its stored
// document is told by its id alone.
//
// Every file is read through the descriptor opened beneath the root's folder
// as the walk opened it at its start (for a root that is one file: beneath
// `within`, the folder its caller judged it by, else the folder it really
// lies in), never by its name again: a folder on the way exchanged for a link
// since leads the hash and the parse nowhere else, and the opened file is
// judged where it lies (not in a folder the walk never enters).
//
// A source of the registry hands in its `claim`: the folder opened is read
// only when it lies in the workspace or the claim's seal holds for it
// (`file_refs/document_source_seal.h`); otherwise the source is passed over
// with the reason recorded for its folder.
struct SourceRootClaim {
  std::optional<std::string> seal;
};
Status walk_document_source(AppState& state, const std::string& source_id, const std::string& source_name,
                            const std::filesystem::path& source_root, const std::string& updated_at,
                            bool require_current_parser, VisualCandidateSet* visual_candidates,
                            const IndexedFileSink& sink, const StoredDocuments* stored = nullptr,
                            const std::optional<std::filesystem::path>& within = std::nullopt,
                            const SourceRootClaim* claim = nullptr);

// One file below `root_folder`, appending its row and blocks (nothing when it
// fails or is passed over: too large, a duplicate candidate, no document).
Status index_knowledge_file(AppState& state, const std::string& source_id, const std::string& source_name,
                            const std::filesystem::path& root_folder, const std::filesystem::path& file_path,
                            const std::string& updated_at, bool require_current_parser,
                            std::vector<DocumentBlockRecord>& blocks, std::vector<CanonicalDocumentRow>& rows,
                            VisualCandidateSet* visual_candidates);

}  // namespace zarvo
