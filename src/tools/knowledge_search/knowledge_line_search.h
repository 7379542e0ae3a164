// The line search of the knowledge tool: every text file of a list, in its
// order, line by line, for a query as one contiguous piece, case folded by
// full Unicode lower-casing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"
#include "tools/knowledge_search/knowledge_paths.h"

namespace zarvo {

struct KnowledgeLineHit {
  size_t file = 0;           // index into the searched list
  uint64_t line_number = 0;  // from 1
  std::string snippet;       // the line trimmed, cut to the snippet length
};

// At most `limit` hits, in file then line order. A file that is not text-like,
// cannot be opened or is not valid UTF-8 is passed by without a report.
std::vector<KnowledgeLineHit> search_knowledge_lines(const std::filesystem::path& root,
                                                     const std::vector<KnowledgeFileEntry>& files,
                                                     std::string_view query, size_t limit, size_t snippet_chars);

}  // namespace zarvo
