// The files attached to or produced in a chat session, listed as resource
// items carrying the exact reference a tool must be given, and the "Current
// session resources" block of the turn prompt. Both read the store while the
// caller holds it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct AppStore;

// Appends every resource item found in `value` (objects nested at most 8
// levels deep).
void scan_value_for_resources(const Json& value, std::string_view source, std::string_view owner_id,
                              std::string_view owner_time, int depth, std::vector<Json>& items);
// The resource item an object stands for; none without a usable reference or
// with an unknown kind.
std::optional<Json> resource_item_from_object(const Json& object, std::string_view source, std::string_view owner_id,
                                              std::string_view owner_time);
// Keeps the first item of every non-empty reference.
std::vector<Json> dedup_resources_by_reference(std::vector<Json> items);
bool resource_matches_kind(const Json& item, std::string_view trimmed_kind);
bool resource_matches_query(const Json& item, std::string_view lowered_query);

// The listing {"items", "sessionId", "success", "total"}; never fails.
Json collect_session_resources(const AppStore& store, const std::string& session_id, bool include_child_sessions,
                               std::optional<size_t> limit, const std::optional<std::string>& kind,
                               const std::optional<std::string>& query);

// The prompt block naming at most `limit` resources; none without resources.
// Data-URL references are listed by the app tool but left out of the block.
std::optional<std::string> session_resources_block(const AppStore& store, const std::string& session_id, size_t limit);

}  // namespace zarvo
