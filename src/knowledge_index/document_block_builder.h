// A canonical document into the rows of the document block table: one row
// per block with searchable text, its vector, and for blocks from visual
// indexing the unit, source document and evidence found in the manifest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "document_parse/canonical_document_record.h"
#include "knowledge_index/document_block_record.h"

namespace zarvo {

// Rows in block order; a block whose text normalises to nothing makes no
// row but keeps its place in the ids ("<documentId>#<i>").
Result<std::vector<DocumentBlockRecord>> build_document_blocks(const CanonicalDocument& document,
                                                               const std::string& source_name,
                                                               const std::string& root_path,
                                                               const std::string& updated_at);
// The row of block `i` alone; none when its text normalises to nothing.
std::optional<DocumentBlockRecord> build_document_block(const CanonicalDocument& document, size_t i,
                                                        const std::string& source_name, const std::string& root_path,
                                                        const std::string& updated_at);
// The name the indexer's runs know it by.
inline Result<std::vector<DocumentBlockRecord>> visual_manifest_blocks(const CanonicalDocument& document,
                                                                       const std::string& source_name,
                                                                       const std::string& root_path,
                                                                       const std::string& updated_at) {
  return build_document_blocks(document, source_name, root_path, updated_at);
}

// The 64 numbers of the local hash embedding as a compact JSON array.
std::string semantic_vector_text(std::string_view text);

}  // namespace zarvo
