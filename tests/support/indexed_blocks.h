// Document blocks as the indexer stores them, for tests that need a source
// already indexed without running the indexer.
#pragma once

#include <filesystem>
#include <string>

#include "knowledge_index/document_block_record.h"

namespace zarvo::testing {

// One paragraph block holding a whole one-line text file: the document
// "<source>:<path>", the block "<source>:<path>#0", line 1, the text and its
// lower-cased form.
DocumentBlockRecord paragraph_block(const std::string& source_id, const std::string& source_name,
                                    const std::filesystem::path& root, const std::string& relative_path,
                                    const std::string& text);

}  // namespace zarvo::testing
