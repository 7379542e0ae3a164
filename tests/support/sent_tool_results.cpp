#include "support/sent_tool_results.h"

namespace zarvo::testing {

std::map<std::string, std::string> sent_tool_results(const FakeProvider& provider) {
  std::map<std::string, std::string> out;
  for (const auto& request : provider.requests()) {
    Json body = request.json();
    if (!body.contains("messages")) continue;
    for (const Json& message : body["messages"])
      if (message.value("role", "") == "tool")
        out[message.value("tool_call_id", "")] =
            message["content"].is_string() ? message["content"].get<std::string>() : message["content"].dump();
  }
  return out;
}

}  // namespace zarvo::testing
