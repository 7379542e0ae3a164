// Store and registry operations on document sources.
#include "knowledge/document_source_store.h"

#include <algorithm>

#include "app_state/store_access.h"

namespace zarvo {

namespace {

// The components of a "/"-separated path, empty ones dropped; a leading "/"
// stays as a component of its own so "/a" and "a" differ.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') parts.push_back("/");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool same_source_root_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

Result<std::optional<DocumentKnowledgeSourceRecord>> find_document_source(const AppState& state,
                                                                          const std::optional<std::string>& id,
                                                                          const std::optional<std::string>& root_path) {
  return with_store(state, [&](const AppStore& store) -> std::optional<DocumentKnowledgeSourceRecord> {
    for (const auto& source : store_list<DocumentKnowledgeSourceRecord>(store)) {
      if (id && source.id == *id) return source;
      if (root_path && same_source_root_path(source.root_path, *root_path)) return source;
    }
    return std::nullopt;
  });
}

Result<std::optional<DocumentKnowledgeSourceRecord>> find_document_source(const AppState& state, std::string_view id) {
  return find_document_source(state, std::string(id), std::nullopt);
}

void remove_json_entries_with_id(std::vector<Json>& entries, std::string_view id) {
  std::erase_if(entries, [&](const Json& entry) {
    if (!entry.is_object()) return false;
    auto found = entry.find("id");
    return found != entry.end() && found->is_string() && found->get_ref<const std::string&>() == id;
  });
}

}  // namespace zarvo
