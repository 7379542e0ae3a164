// The resource tool's action table and its four workspace actions.
#include "agent_host/resource_tool.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "agent_host/bounded_text_file.h"
#include "agent_host/tool_executor.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "helpers/held_folder.h"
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

// What a read or a listing reaches at the real path the containment check
// resolved: the folder holding it opened from "/" with no link followed, and
// the entry itself looked at as it is, so a link swapped in since on the way
// or at the name leads nowhere (a link at the name is refused with its
// reason); a folder is held for its listing.
struct ReadTarget {
  HeldFolder parent;
  std::string name;
  std::optional<struct stat> info;
  // The target itself, when it is a folder.
  std::optional<HeldFolder> folder;
};

Result<ReadTarget> read_target(const fs::path& resolved) {
  ReadTarget target;
  if (!resolved.has_relative_path()) {
    ZARVO_TRY_ASSIGN(HeldFolder top, HeldFolder::open_real(resolved));
    target.folder = std::move(top);
    return target;
  }
  ZARVO_TRY_ASSIGN(target.parent, HeldFolder::open_real(resolved.parent_path()));
  target.name = resolved.filename().string();
  target.info = target.parent.entry(target.name);
  if (target.info && S_ISLNK(target.info->st_mode)) return link_in_place_refusal(resolved);
  if (target.info && S_ISDIR(target.info->st_mode)) {
    ZARVO_TRY_ASSIGN(HeldFolder folder, target.parent.folder(target.name));
    target.folder = std::move(folder);
  }
  return target;
}

Result<Json> workspace_list(const InteractiveToolContext& ctx, const Json& args) {
  const std::string text = json_non_empty_string(args, "path").value_or(".");
  const size_t limit = tool_arg_limit(args, "limit", kDefaultListLimit, kMaxListLimit);
  auto resolved = resolve_workspace_tool_path(ctx.state, ctx.session_id, text);
  if (!resolved.ok()) return std::move(resolved).take_error();
  auto target = read_target(resolved.value());
  if (!target.ok() && target.error_kind() == ErrorKind::Refused) return std::move(target).take_error();
  if (!target.ok() || !target->folder) return make_error("not a directory: " + path_text(resolved.value()));
  auto entries = list_directory_entries(*target->folder, limit);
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
  auto target = read_target(path);
  if (!target.ok() && target.error_kind() == ErrorKind::Refused)
    return make_error(decoration.error(target.error()), ErrorKind::Refused);
  if (target.ok() && target->folder) {
    const size_t limit = tool_arg_limit(args, "limit", kDefaultListLimit, kMaxListLimit);
    return enveloped(read_directory_answer(*target->folder, limit), decoration);
  }
  if (!target.ok() || !target->info || !S_ISREG(target->info->st_mode))
    return make_error(decoration.error("not a file: " + path_text(path)));
  auto content = read_text_prefix(target->parent, target->name, max_chars);
  if (!content.ok()) return std::move(content).take_error();
  return Json{{"content", truncate_with_ellipsis(content.value(), max_chars)}, {"path", path_text(path)}};
}

// The workspace root held and the tool's target beneath it. The containment
// check resolved the target by its real path, so no link lies on the way; a
// link swapped in since is refused beneath the held root, never followed.
// Only the workspace (and a session's package folder in it) is written.
struct HeldTarget {
  HeldFolder root;
  fs::path inner;  // empty for the root itself
};

Result<HeldTarget> held_target(AppState& state, const fs::path& resolved) {
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  std::error_code ec;
  const fs::path real_root = fs::canonical(root.path(), ec);
  if (ec) return make_error(io_error_text(ec));
  fs::path inner = resolved.lexically_relative(real_root);
  if (inner == ".") inner.clear();
  if (resolved.empty() || (!inner.empty() && !is_beneath_path(inner)))
    return make_error("path is outside currentSpaceRoot", ErrorKind::Refused);
  return HeldTarget{std::move(root), std::move(inner)};
}

// A target refused as outside the workspace because a link in it leads
// elsewhere: the refusal names that link, so it can be moved away.
Error refusal_naming_link(AppState& state, const std::string& text, Error refused) {
  if (refused.message != "path is outside currentSpaceRoot") return refused;
  auto root = held_workspace_root(state);
  if (!root.ok()) return refused;
  const fs::path written = trim_text(text);
  fs::path inner = written.is_absolute() ? written.lexically_relative(root->path()) : written;
  inner = inner.lexically_normal();
  if (inner.empty() || !is_beneath_path(inner)) return refused;
  fs::path walked;
  for (const fs::path& part : inner) {
    if (part.empty()) continue;
    walked /= part;
    std::optional<struct stat> info = root->entry(walked);
    if (!info) break;
    if (S_ISLNK(info->st_mode)) return link_in_place_refusal(root->shown(walked));
  }
  return refused;
}

Result<Json> workspace_write(const InteractiveToolContext& ctx, const Json& args) {
  auto text = json_non_empty_string(args, "path");
  if (!text) return make_error("path is required for workspace.write");
  if (auto refused = reject_parent_traversal(*text); !refused.ok()) return make_error(refused.error());
  auto content = json_non_empty_string(args, "content");
  if (!content) return make_error(std::string(kWorkspaceWriteNeedsContent));
  auto resolved = resolve_workspace_tool_path(ctx.state, ctx.session_id, *text);
  if (!resolved.ok()) return refusal_naming_link(ctx.state, *text, std::move(resolved).take_error());
  const fs::path& path = resolved.value();
  ZARVO_TRY_ASSIGN(HeldTarget target, held_target(ctx.state, path));
  if (target.inner.empty() || target.root.is_folder(target.inner))
    return make_error("cannot write file over directory: " + path_text(path));
  if (auto written = target.root.write_file(target.inner, *content); !written.ok()) {
    return make_error(written.error(), written.error_kind());
  }
  return Json{{"bytes", content->size()}, {"path", path_text(path)}, {"success", true}};
}

Result<Json> workspace_create_directory(const InteractiveToolContext& ctx, const Json& args) {
  auto text = json_non_empty_string(args, "path");
  if (!text) return make_error("path is required for workspace.createDirectory");
  if (auto refused = reject_parent_traversal(*text); !refused.ok()) return make_error(refused.error());
  auto resolved = resolve_workspace_tool_path(ctx.state, ctx.session_id, *text);
  if (!resolved.ok()) return refusal_naming_link(ctx.state, *text, std::move(resolved).take_error());
  ZARVO_TRY_ASSIGN(HeldTarget target, held_target(ctx.state, resolved.value()));
  if (auto made = target.root.make_folders(target.inner); !made.ok())
    return make_error(made.error(), made.error_kind());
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
