// What the creator platform accounts learn of a knowledge note: the posts
// that match it record its entry id and transcript state. The imported
// creator accounts are not built yet.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The refreshed accounts; "creator accounts not available" until they exist.
Result<Json> sync_knowledge_note_to_accounts(AppState& state, const std::string& note_id, const Json& meta,
                                             const std::optional<std::string>& transcript,
                                             const std::optional<std::string>& error);

}  // namespace zarvo
