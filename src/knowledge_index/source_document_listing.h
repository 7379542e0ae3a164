// The documents of one document source as the knowledge tool lists them:
// from the canonical rows, or from the block rows when a source has blocks
// but no canonical rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

struct SourceDocumentEntry {
  std::string absolute_path;
  std::string relative_path;
  // The last component of the relative path (the whole path when it has none).
  std::string name;
  std::optional<std::string> file_extension;
  std::optional<std::string> title;
  std::optional<std::string> language;
  std::string updated_at;
  // The file's current size beneath its source's root, no link followed
  // below the root; 0 when no plain file is there.
  uint64_t size_bytes = 0;

  bool operator==(const SourceDocumentEntry&) const = default;
};

// The caller's compiled glob pattern, tried on each relative path.
using SourcePathMatcher = std::function<bool(std::string_view relative_path)>;

// Entries in relative-path order (case folded), those whose relative path
// the pattern matches, stopping once `max_count` are kept (a `max_count` of
// 0 still keeps the first match).
Result<std::vector<SourceDocumentEntry>> list_source_documents(AppState& state, const std::string& source_id,
                                                               const SourcePathMatcher& pattern, uint64_t max_count);

// The name the listing gives a relative path.
std::string source_document_name(std::string_view relative_path);

}  // namespace zarvo
