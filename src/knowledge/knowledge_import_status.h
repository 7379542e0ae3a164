// The knowledge import status: one document that tells programs on this
// machine (capture plug-ins) the knowledge routes and their versions, the
// entry kinds and source fields taken, the limits, what the active space
// holds, which creator accounts are known and whether the space onboarding or
// the brand workspace still wants the user. "knowledge:health" answers it, and
// the daemon for GET "/api/knowledge" and "/api/knowledge/health".
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr size_t kKnowledgeApiBodyBytes = 16777216;
inline constexpr size_t kKnowledgeApiBatchItems = 64;

// Checks the media assets, reads the catalog's kind counts, then describes
// under the store lock. Fails with the catalog's error or "状态锁已损坏".
Result<Json> knowledge_import_api_status(AppState& state, size_t body_limit, size_t item_limit);

// The brand workspace's capture status, or the "brand_status_error" object
// in its place; read without the store lock.
Json brand_workspace_status_or_error(AppState& state);

// The document from the creator accounts' platform bindings, the brand
// workspace's status, a catalog page ({"kindCounts"}) and the locked store.
Json describe_knowledge_import_api(const AppState& state, const Json& account_bindings, const Json& brand_status,
                                   const Json& catalog_page, size_t body_limit, size_t item_limit,
                                   const AppStore& store);

// One binding per platform from the store's archive profiles (the newest),
// else its knowledge authors (the most notes); later entries win ties.
Json knowledge_platform_accounts(const AppStore& store);

// The creator accounts' binding where it is bound, else the store's.
Json merge_platform_accounts(const Json& from_accounts, const Json& from_store);

// Whether a record's platform text names the platform of these aliases
// (trimmed, ASCII letters compared without case).
bool platform_matches_alias(std::string_view text, const std::vector<std::string_view>& aliases);

}  // namespace zarvo
