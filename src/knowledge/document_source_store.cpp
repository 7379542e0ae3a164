// Store and registry operations on document sources.
#include "knowledge/document_source_store.h"

#include <algorithm>

#include "app_state/store_access.h"

namespace zarvo {

Result<std::optional<DocumentKnowledgeSourceRecord>> find_document_source(const AppState& state, std::string_view id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<DocumentKnowledgeSourceRecord> {
    for (const auto& source : store_list<DocumentKnowledgeSourceRecord>(store))
      if (source.id == id) return source;
    return std::nullopt;
  });
}

void remove_json_entries_with_id(std::vector<Json>& entries, std::string_view id) {
  std::erase_if(entries, [&](const Json& entry) {
    if (!entry.is_object()) return false;
    auto found = entry.find("id");
    return found != entry.end() && found->is_string() && found->get_ref<const std::string&>() == id;
  });
}

}  // namespace zarvo
