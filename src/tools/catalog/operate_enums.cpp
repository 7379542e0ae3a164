// The resource-family and verb enums of the Operate tool, fixed or derived
// from the offered actions' names.
#include "tools/catalog/operate_enums.h"

#include <array>
#include <set>
#include <string>
#include <utility>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr std::string_view kResourceDescription =
    "Product resource family. Prefer Read/List/Search/Write for simple resource access; use Operate for product "
    "operations with side effects or workflow semantics.";
constexpr std::string_view kOperationDescription =
    "Generic operation for the selected resource. The host maps this stable verb to the existing action contract.";

constexpr std::array<std::string_view, 17> kFixedResources = {
    "manuscript", "profile", "memory", "asset", "subject", "image", "video",   "voice",       "generation",
    "media",      "session", "web",    "task",  "skill",   "mcp",   "runtime", "cli_runtime",
};

constexpr std::array<std::string_view, 17> kFixedOperations = {
    "list",   "get",        "search", "create",  "update", "delete", "run",     "generate", "analyze",
    "speech", "transcribe", "export", "confirm", "cancel", "resume", "install", "verify",
};

// First segment of an action name -> resource family ("torvane" is decided
// by the whole name).
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kResourceOfSegment = {{
    {"web", "web"},
    {"mcp", "mcp"},
    {"team", "runtime"},
    {"image", "image"},
    {"video", "video"},
    {"voice", "voice"},
    {"media", "media"},
    {"memory", "memory"},
    {"assets", "asset"},
    {"skills", "skill"},
    {"session", "session"},
    {"runtime", "runtime"},
    {"subjects", "subject"},
    {"generation", "generation"},
    {"manuscripts", "manuscript"},
    {"cli_runtime", "cli_runtime"},
}};

// Last segment of an action name -> generic verb. No word gives "export",
// and "run" comes only from call, invoke and execute.
constexpr std::array<std::pair<std::string_view, std::string_view>, 51> kOperationOfVerb = {{
    {"list", "list"},
    {"listTools", "list"},
    {"listResources", "list"},
    {"listResourceTemplates", "list"},
    {"get", "get"},
    {"read", "get"},
    {"fetch", "get"},
    {"stats", "get"},
    {"query", "get"},
    {"bundle", "get"},
    {"sessions", "get"},
    {"readCurrent", "get"},
    {"oauthStatus", "get"},
    {"getCheckpoints", "get"},
    {"getToolResults", "get"},
    {"search", "search"},
    {"create", "create"},
    {"add", "create"},
    {"send", "create"},
    {"spawn", "create"},
    {"preview", "create"},
    {"request", "create"},
    {"createProject", "create"},
    {"update", "update"},
    {"submit", "update"},
    {"writeCurrent", "update"},
    {"delete", "delete"},
    {"deny", "delete"},
    {"disconnect", "delete"},
    {"disconnectAll", "delete"},
    {"call", "run"},
    {"invoke", "run"},
    {"execute", "run"},
    {"generate", "generate"},
    {"analyze", "analyze"},
    {"speech", "speech"},
    {"transcribe", "transcribe"},
    {"confirm", "confirm"},
    {"approve", "confirm"},
    {"cancel", "cancel"},
    {"resume", "resume"},
    {"install", "install"},
    {"save", "install"},
    {"importLocal", "install"},
    {"verify", "verify"},
    {"test", "verify"},
    {"detect", "verify"},
    {"inspect", "verify"},
    {"diagnose", "verify"},
    {"discover", "verify"},
    {"discoverLocal", "verify"},
}};

std::string_view resource_of_action(std::string_view name) {
  const std::string_view segment = name.substr(0, name.find('.'));
  if (segment == "torvane") {
    if (starts_with(name, "torvane.profile.")) return "profile";
    if (starts_with(name, "torvane.task.")) return "task";
    return {};
  }
  for (const auto& [key, resource] : kResourceOfSegment)
    if (key == segment) return resource;
  return {};
}

std::string_view operation_of_action(std::string_view name) {
  const size_t dot = name.rfind('.');
  const std::string_view verb = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const auto& [key, operation] : kOperationOfVerb)
    if (key == verb) return operation;
  return {};
}

template <size_t N>
Json enum_schema(std::span<const ActionDescriptor> actions, const std::array<std::string_view, N>& fixed,
                 std::string_view (*map_name)(std::string_view), std::string_view fallback,
                 std::string_view description) {
  Json values = Json::array();
  if (actions.empty()) {
    for (const auto value : fixed) values.push_back(value);
  } else {
    std::set<std::string> mapped;  // byte order, each once
    for (const auto& action : actions)
      if (const auto value = map_name(action.name); !value.empty()) mapped.emplace(value);
    if (mapped.empty()) mapped.emplace(fallback);
    for (const auto& value : mapped) values.push_back(value);
  }
  return Json{{"type", "string"}, {"enum", std::move(values)}, {"description", description}};
}

}  // namespace

Json operate_resource_schema(std::span<const ActionDescriptor> actions) {
  return enum_schema(actions, kFixedResources, resource_of_action, "runtime", kResourceDescription);
}

Json operate_operation_schema(std::span<const ActionDescriptor> actions) {
  return enum_schema(actions, kFixedOperations, operation_of_action, "get", kOperationDescription);
}

}  // namespace zarvo
