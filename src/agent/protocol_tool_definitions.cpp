// Tool definitions per protocol.
#include "agent/protocol_tool_definitions.h"

#include <utility>

namespace zarvo {

namespace {

Json* function_of(Json& tool) {
  if (!tool.is_object()) return nullptr;
  auto it = tool.find("function");
  return it == tool.end() ? nullptr : &*it;
}

}  // namespace

std::vector<Json> anthropic_tool_definition(std::vector<Json> tools) {
  std::vector<Json> out;
  for (Json& tool : tools) {
    Json* function = function_of(tool);
    if (!function) continue;
    Json name = "tool";
    Json description = "";
    Json schema{{"additionalProperties", false}, {"properties", Json::object()}, {"type", "object"}};
    if (function->is_object()) {
      auto n = function->find("name");
      if (n != function->end() && n->is_string()) name = std::move(*n);
      auto d = function->find("description");
      if (d != function->end() && d->is_string()) description = std::move(*d);
      auto p = function->find("parameters");
      if (p != function->end()) schema = std::move(*p);
    }
    out.push_back(
        Json{{"description", std::move(description)}, {"input_schema", std::move(schema)}, {"name", std::move(name)}});
  }
  return out;
}

std::vector<Json> gemini_function_declaration(std::vector<Json> tools) {
  std::vector<Json> out;
  for (Json& tool : tools)
    if (Json* function = function_of(tool)) out.push_back(std::move(*function));
  return out;
}

}  // namespace zarvo
