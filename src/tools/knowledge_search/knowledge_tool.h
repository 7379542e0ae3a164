// The knowledge tool's four operations over `knowledge://` paths: list
// (glob), search, read and attach. Each takes the application state, the
// calling turn's chat session (none for the library channels) and the input
// object, and answers one JSON object (keys sorted, null entries written) or
// one error text.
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
