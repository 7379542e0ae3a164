// The knowledge namespace of the command tool: the notes, videos and
// document sources listed through their channels, and a substring search of
// the stored notes and saved videos.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

struct AppState;

// Under the store lock: the notes (title, content and transcript) and then
// the videos (title, description, summary and subtitles) whose lower-cased
// text holds `query` (already lower-cased; empty matches all), at most
// `limit`; {"results", "success": true}. Snippets are one line of at most
// 220 characters.
Result<Json> search_knowledge_store(const AppState& state, const std::string& query, int64_t limit);

Result<Json> app_cli_knowledge_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                      const Json& payload);

}  // namespace zarvo
