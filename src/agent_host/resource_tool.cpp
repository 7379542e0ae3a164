// The resource tool's action table and its four workspace actions.
#include "agent_host/resource_tool.h"

#include <filesystem>
#include <functional>

#include "agent_host/bounded_text_file.h"
#include "agent_host/tool_executor.h"
#include "core/paths.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "tools/knowledge_search/knowledge_tool.h"
#include "session/workspace_tool_paths.h"
#include "tools/json_string_payload.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kDefaultListLimit = 20;
constexpr uint64_t kMaxListLimit = 50;
constexpr uint64_t kDefaultMaxChars = 4000;
constexpr uint64_t kMaxMaxChars = 20000;

std::string path_text(const fs::path& path) { return utf8_lossy(path.string()); }

// A value decorated later by the executor; an error enveloped now.
Result<Json> enveloped(Result<Json> answer, const ToolDecoration& decoration) {
  if (answer.ok()) return answer;
  return make_error(decoration.error(answer.error()));
}

Result<Json> workspace_list(const InteractiveToolContext& ctx, const Json& args) {
  const std::string text = json_non_empty_string(args, "path").value_or(".");
  const size_t limit = tool_arg_limit(args, "limit", kDefaultListLimit, kMaxListLimit);
  auto resolved = resolve_workspace_tool_path(ctx.state, ctx.session_id, text);
  if (!resolved.ok()) return std::move(resolved).take_error();
  std::error_code ec;
  if (!fs::is_directory(resolved.value(), ec)) return make_error("not a directory: " + path_text(resolved.value()));
  auto entries = list_directory_entries(resolved.value(), limit);
  if (!entries.ok()) return std::move(entries).take_error();
  return Json{{"entries", std::move(entries).value()}, {"path", path_text(resolved.value())}};
}

Result<Json> workspace_read(const InteractiveToolContext& ctx, const Json& args, const ToolDecoration& decoration) {
  auto text = json_non_empty_string(args, "path");
  if (!text) return make_error("path is required for Read(path=\"workspace://...\")");
  const size_t max_chars = tool_arg_limit(args, "maxChars", kDefaultMaxChars, kMaxMaxChars);
  auto resolved = resolve_workspace_tool_path(ctx.state, ctx.session_id, *text);
  if (!resolved.ok()) return std::move(resolved).take_error();
  const fs::path& path = resolved.value();
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    const size_t limit = tool_arg_limit(args, "limit", kDefaultListLimit, kMaxListLimit);
    return enveloped(read_directory_answer(path, limit), decoration);
  }
  if (!fs::is_regular_file(path, ec)) return make_error(decoration.error("not a file: " + path_text(path)));
  auto content = read_text_prefix(path, max_chars);
  if (!content.ok()) return std::move(content).take_error();
  return Json{{"content", truncate_with_ellipsis(content.value(), max_chars)}, {"path", path_text(path)}};
}

Result<Json> workspace_write(const InteractiveToolContext& ctx, const Json& args) {
  auto text = json_non_empty_string(args, "path");
  if (!text) return make_error("path is required for workspace.write");
  if (auto refused = reject_parent_traversal(*text); !refused.ok()) return make_error(refused.error());
  auto content = json_non_empty_string(args, "content");
  if (!content) return make_error(std::string(kWorkspaceWriteNeedsContent));
  auto resolved = resolve_workspace_tool_path(ctx.state, ctx.session_id, *text);
  if (!resolved.ok()) return std::move(resolved).take_error();
  const fs::path& path = resolved.value();
  std::error_code ec;
  if (fs::is_directory(path, ec)) return make_error("cannot write file over directory: " + path_text(path));
  fs::create_directories(path.parent_path(), ec);
  if (ec) return make_error(io_error_text(ec));
  if (auto written = write_file_replacing(path, *content); !written.ok()) {
    return make_error(written.error(), written.error_kind());
  }
  return Json{{"bytes", content->size()}, {"path", path_text(path)}, {"success", true}};
}

Result<Json> workspace_create_directory(const InteractiveToolContext& ctx, const Json& args) {
  auto text = json_non_empty_string(args, "path");
  if (!text) return make_error("path is required for workspace.createDirectory");
  if (auto refused = reject_parent_traversal(*text); !refused.ok()) return make_error(refused.error());
  auto resolved = resolve_workspace_tool_path(ctx.state, ctx.session_id, *text);
  if (!resolved.ok()) return std::move(resolved).take_error();
  std::error_code ec;
  fs::create_directories(resolved.value(), ec);
  if (ec) return make_error(io_error_text(ec));
  return Json{{"kind", "directory"}, {"path", path_text(resolved.value())}, {"success", true}};
}

using Forwarded = Result<Json> (*)(AppState&, const std::optional<std::string>&, const Json&);

}  // namespace

Result<Json> run_resource_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                               const ToolDecoration& decoration) {
  const Json args = parse_json_string_payload(route.arguments);
  const std::string action = json_non_empty_string(args, "action").value_or("");
  const auto scope = json_non_empty_string(args, "scope");
  const bool knowledge = scope && is_knowledge_word(*scope);

  Forwarded forwarded = nullptr;
  if (action == "list" && knowledge) forwarded = knowledge_glob;
  else if (action == "read" && knowledge) forwarded = knowledge_read;
  else if (action == "search") forwarded = knowledge ? knowledge_search : run_workspace_search;
  else if (action == "knowledge.list") forwarded = knowledge_glob;
  else if (action == "knowledge.read") forwarded = knowledge_read;
  else if (action == "knowledge.search") forwarded = knowledge_search;
  else if (action == "knowledge.attach") forwarded = knowledge_attach;
  else if (action == "workspace.search") forwarded = run_workspace_search;
  if (forwarded) return enveloped(forwarded(ctx.state, ctx.session_id, args), decoration);

  if (action == "list" || action == "workspace.list") return workspace_list(ctx, args);
  if (action == "read" || action == "workspace.read") return workspace_read(ctx, args, decoration);
  if (action == "workspace.write") return workspace_write(ctx, args);
  if (action == "workspace.createDirectory") return workspace_create_directory(ctx, args);
  return make_error(decoration.error("unsupported fs action: " + action));
}

}  // namespace zarvo
