// Paragraph blocks as the indexer stores them.
#include "support/indexed_blocks.h"

#include <cctype>

namespace zarvo::testing {

DocumentBlockRecord paragraph_block(const std::string& source_id, const std::string& source_name,
                                    const std::filesystem::path& root, const std::string& relative_path,
                                    const std::string& text) {
  DocumentBlockRecord block;
  block.document_id = source_id + ":" + relative_path;
  block.block_id = block.document_id + "#0";
  block.source_id = source_id;
  block.source_name = source_name;
  block.root_path = root.string();
  block.absolute_path = (root / relative_path).string();
  block.relative_path = relative_path;
  block.block_type = "paragraph";
  block.line_start = 1;
  block.line_end = 1;
  block.text = text;
  for (char c : text) block.normalized_text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  block.updated_at = "2026-01-01T00:00:00Z";
  return block;
}

}  // namespace zarvo::testing
