// The document sources as the store and the registry file hold them: finding
// one stored source, and dropping entries by id from the registry's list.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/document_source_record.h"

namespace zarvo {

// A copy of the first stored document source with this id, or none.
Result<std::optional<DocumentKnowledgeSourceRecord>> find_document_source(const AppState& state, std::string_view id);
// The first stored source, in store order, whose id equals `id` or whose
// `rootPath` equals `root_path` as a path (both tested on each source before
// the next; an absent argument matches nothing).
Result<std::optional<DocumentKnowledgeSourceRecord>> find_document_source(const AppState& state,
                                                                          const std::optional<std::string>& id,
                                                                          const std::optional<std::string>& root_path);
// Two folder texts naming the same path: equal components split at "/",
// repeated and trailing separators ignored, letter case kept.
bool same_source_root_path(std::string_view a, std::string_view b);

// Removes, in place, every element that is an object whose "id" is a string
// equal to the id byte for byte; everything else keeps its place and order.
void remove_json_entries_with_id(std::vector<Json>& entries, std::string_view id);

}  // namespace zarvo
