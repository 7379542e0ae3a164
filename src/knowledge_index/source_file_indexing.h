// Indexing a document source: walking its root (a folder, or one file) and
// making each file's canonical row and block rows through the parse cache or
// a fresh parse. The rows and blocks are handed back for the indexer to store
// in bulk; documents with visual indexing results are stored at once as well.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/document_block_record.h"

namespace zarvo {

// The canonical paths of the visual candidates a run has indexed, so that one
// image or PDF reached under two roots or through a link is indexed once.
using VisualCandidateSet = std::unordered_set<std::string>;

struct SourceIndexResult {
  std::vector<DocumentBlockRecord> blocks;
  std::vector<CanonicalDocumentRow> rows;
};

// Walks `source_root` in the file system's order, following links. A file or
// sub-folder that fails is skipped: its path and error go to
// `knowledge_index_errors` (and leave it on a later success) with a line on
// the error output. The knowledge index folder and the application data folder
// are passed over, also when reached through links, and a folder already
// walked (by device and inode) is not entered again. A root that cannot be
// listed fails the source, and so does what no single file causes: the
// settings, the parse cache or the database failing.
Result<SourceIndexResult> index_document_source_path(AppState& state, const std::string& source_id,
                                                     const std::string& source_name,
                                                     const std::filesystem::path& source_root,
                                                     const std::string& updated_at, bool require_current_parser,
                                                     VisualCandidateSet* visual_candidates);

// One file below `root_folder`, appending its row and blocks (nothing when it
// fails or is passed over: too large, a duplicate candidate, no document).
Status index_knowledge_file(AppState& state, const std::string& source_id, const std::string& source_name,
                            const std::filesystem::path& root_folder, const std::filesystem::path& file_path,
                            const std::string& updated_at, bool require_current_parser,
                            std::vector<DocumentBlockRecord>& blocks, std::vector<CanonicalDocumentRow>& rows,
                            VisualCandidateSet* visual_candidates);

}  // namespace zarvo
