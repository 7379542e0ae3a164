// The knowledge-base operations of the agent's resource tool (list, read,
// search, attach) and the scope word that selects them. Until knowledge
// search exists each operation answers "knowledge search not available".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// True exactly for the nine letters of "knowledge" in any ASCII case.
bool is_knowledge_word(std::string_view text);

Result<Json> knowledge_glob(AppState& state, const std::optional<std::string>& session_id, const Json& arguments);
Result<Json> knowledge_read(AppState& state, const std::optional<std::string>& session_id, const Json& arguments);
Result<Json> knowledge_search(AppState& state, const std::optional<std::string>& session_id, const Json& arguments);
Result<Json> knowledge_attach(AppState& state, const std::optional<std::string>& session_id, const Json& arguments);

}  // namespace zarvo
