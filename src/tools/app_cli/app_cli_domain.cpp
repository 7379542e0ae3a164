#include "tools/app_cli/app_cli_domain.h"

#include <array>
#include <utility>
#include <vector>

#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/app_cli_words.h"

namespace zarvo {

namespace {

constexpr auto kNamespaces = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"ai", "ai"},
    {"web", "web"},
    {"mcp", "mcp"},
    {"help", "help"},
    {"chat", "chat"},
    {"work", "work"},
    {"media", "media"},
    {"voice", "voice"},
    {"image", "image"},
    {"video", "video"},
    {"spaces", "spaces"},
    {"assets", "subjects"},
    {"memory", "memory"},
    {"skills", "skills"},
    {"torvane", "torvane"},
    {"runtime", "runtime"},
    {"subjects", "subjects"},
    {"approval", "approval"},
    {"settings", "settings"},
    {"knowledge", "knowledge"},
    {"manuscripts", "manuscripts"},
    {"cli-runtime", "cli_runtime"},
    {"cli_runtime", "cli_runtime"},
    {"session-resources", "session-resources"},
    {"session_resources", "session-resources"},
});

}  // namespace

std::optional<std::string_view> app_cli_namespace_of(std::string_view word) {
  for (const auto& [name, handler] : kNamespaces)
    if (name == word) return handler;
  return std::nullopt;
}

Result<Json> dispatch_app_cli_domain(const InteractiveToolContext& ctx, const std::string& command,
                                     const Json& payload) {
  std::vector<std::string> words = split_app_cli_words(command);
  if (words.empty()) return app_cli_help(std::nullopt);
  const std::optional<std::string_view> handler = app_cli_namespace_of(words[0]);
  if (!handler) return Error{"unsupported app_cli command namespace: " + words[0]};
  if (*handler == "help") return app_cli_help(words.size() > 1 ? std::optional<std::string>(words[1]) : std::nullopt);
  words.erase(words.begin());
  return run_app_cli_namespace(ctx, *handler, words, payload);
}

}  // namespace zarvo
