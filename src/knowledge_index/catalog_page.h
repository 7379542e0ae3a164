// One page of the knowledge item catalog: kind filter, search text, order and
// cursor, each item with its wander index status and, for a search, the
// visual or block hit that explains the match.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/knowledge_catalog_records.h"

namespace zarvo {

struct KnowledgeCatalogPageRequest {
  std::optional<std::string> cursor;
  uint64_t limit = 60;
  std::optional<std::string> kind;
  std::optional<std::string> query;
  std::optional<std::string> sort;
};

Result<KnowledgeCatalogPage> query_knowledge_catalog_page(AppState& state, const KnowledgeCatalogPageRequest& request);
// The page as the front end reads it (keys sorted, nulls written).
Json knowledge_catalog_page_json(const KnowledgeCatalogPage& page);

// The offset a cursor names: trimmed decimal, an optional sign; 0 otherwise.
int64_t catalog_cursor_offset(const std::optional<std::string>& cursor);

}  // namespace zarvo
