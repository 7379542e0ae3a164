// `zarvo --headless` as the headless MCP tests drive it: channels asked in
// turn, each read as its reply's value, and whether a server's tool listing
// names a tool.
#pragma once

#include <string_view>

#include "support/headless_child.h"

namespace zarvo::testing {

struct HeadlessMcpProgram {
  HeadlessChild child = start_headless(ZARVO_PROGRAM);
  int id = 1;
  ~HeadlessMcpProgram() { (void)finish_headless(child); }
  // The reply's value, or the whole reply when it has none (a failed call).
  Json value(const char* channel, const Json& payload) {
    Json reply = ask_channel(child, id++, channel, payload).reply;
    return reply.contains("value") ? reply["value"] : reply;
  }
};

// Whether `answer` (of "mcp:list-tools") succeeded and lists a tool `name`.
inline bool lists_tool(const Json& answer, std::string_view name) {
  if (!answer.is_object() || answer.value("success", false) != true) return false;
  for (const Json& tool : answer["response"]["result"].value("tools", Json::array()))
    if (tool.value("name", "") == name) return true;
  return false;
}

}  // namespace zarvo::testing
