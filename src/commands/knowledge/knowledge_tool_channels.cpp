// The knowledge tool's channels: the payload is the operation's input and
// no session binds a scope.
#include "commands/knowledge/knowledge_tool_channels.h"

#include "tools/knowledge_search/knowledge_tool.h"

namespace zarvo {

Result<Json> knowledge_glob_channel(AppState& state, const Json& payload) {
  return knowledge_glob(state, std::nullopt, payload);
}

Result<Json> knowledge_grep_channel(AppState& state, const Json& payload) {
  return knowledge_search(state, std::nullopt, payload);
}

Result<Json> knowledge_read_channel(AppState& state, const Json& payload) {
  return knowledge_read(state, std::nullopt, payload);
}

}  // namespace zarvo
