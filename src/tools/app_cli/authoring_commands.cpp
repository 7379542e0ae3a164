#include "tools/app_cli/authoring_commands.h"

#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "tools/app_cli/authoring_target.h"
#include "tools/app_cli/manuscripts_namespace.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

std::string empty_current_manuscript_refusal() {
  return Json{{"action", "manuscripts.writeCurrent"},
              {"error",
               {{"code", "EMPTY_CONTENT_REJECTED"}, {"message", kEmptyCurrentManuscriptMessage}, {"retryable", false}}},
              {"ok", false},
              {"tool", "workflow"}}
      .dump();
}

Result<Json> app_cli_write_current_manuscript(const InteractiveToolContext& ctx, const Json& payload) {
  std::optional<AuthoringTarget> target;
  if (ctx.session_id)
    if (auto found = current_authoring_target(ctx.state, *ctx.session_id); found.ok()) target = found.value();
  if (!target) return Error{"manuscripts write-current requires an active authoring project"};
  const std::string text = json_string_member(payload, "content").value_or("");
  if (is_blank(text)) return Error{empty_current_manuscript_refusal()};
  if (!payload.is_object()) return Error{"manuscripts write-current payload must be an object"};
  Json body = payload;
  body["path"] = target->project_path;
  ZARVO_TRY_ASSIGN(auto guarded, guard_manuscript_save(ctx, target->kind, target->project_path, body));
  if (guarded) return std::move(*guarded);
  ZARVO_TRY_ASSIGN(Json saved, invoke_workflow_channel(ctx, "manuscripts:save", body));
  return Json{{"projectPath", target->project_path},
              {"contentPath", join_relative_paths(target->project_path, "content.md")},
              {"savedBytes", text.size()},
              {"result", std::move(saved)}};
}

Result<Json> app_cli_create_manuscript(const InteractiveToolContext& ctx, const ParsedCliOptions& options,
                                       const Json& payload) {
  const Json named = options_object(options);
  std::optional<std::string> title = json_string_member(payload, "title");
  if (!title) title = first_scalar_field_as_text(named, {"title"});
  if (!title && !options.positional.empty()) title = options.positional[0];
  if (title) title = trim_text(*title);
  if (!title || title->empty()) return Error{"manuscripts create-project requires --title"};

  std::optional<std::string> parent = json_string_member(payload, "parent");
  if (!parent) parent = json_string_member(payload, "parentPath");
  if (!parent) parent = first_scalar_field_as_text(named, {"parent", "parent-path", "parentPath"});

  std::optional<std::string> kind_text = json_string_member(payload, "kind");
  if (!kind_text) kind_text = first_scalar_field_as_text(named, {"kind"});
  std::optional<AuthoringKind> kind = classify_authoring_kind(kind_text);
  const bool given_parent = parent && !is_blank(*parent);
  // The session's base fills in what the call leaves out; read once.
  std::optional<AuthoringBase> base;
  if (!kind || !given_parent) base = current_authoring_base(ctx);
  if (!kind) kind = base && base->article ? AuthoringKind::Article : AuthoringKind::Post;

  const std::string project_id = sanitize_file_name(*title) + "-" + std::to_string(now_millis());
  std::string folder;
  if (given_parent) {
    folder = backslashes_to_slashes(*parent);
  } else if (base && base->folder) {
    folder = *base->folder;
  }
  if (is_blank(folder)) folder.clear();
  // The parent comes from the model: it never leads out of the manuscripts
  // folder, and neither does the project made in it.
  if (!folder.empty()) ZARVO_TRY_STATUS(confine_manuscript_path(ctx, folder));
  const std::string project_path = join_relative_paths(folder, project_id);
  ZARVO_TRY_STATUS(confine_manuscript_path(ctx, project_path));
  const size_t slash = project_path.rfind('/');
  const std::string kind_name = authoring_kind_name(*kind);
  ZARVO_TRY_ASSIGN(Json created,
                   invoke_workflow_channel(
                       ctx, "manuscripts:create-file",
                       Json{{"parentPath", slash == std::string::npos ? std::string() : project_path.substr(0, slash)},
                            {"name", slash == std::string::npos ? project_path : project_path.substr(slash + 1)},
                            {"kind", kind_name},
                            {"title", *title},
                            {"content", ""}}));
  const std::string content_path = join_relative_paths(project_path, "content.md");
  if (ctx.session_id) {
    ZARVO_TRY_STATUS(
        bind_authoring_target(ctx.state, *ctx.session_id,
                              AuthoringTargetBinding{project_path, content_path, content_path, *kind, *title}));
    emit_runtime_checkpoint(ctx.state, std::nullopt, *ctx.session_id, "chat.authoring_target_bound",
                            "authoring target bound",
                            Json{{"projectPath", project_path},
                                 {"contentPath", content_path},
                                 {"entryPath", content_path},
                                 {"kind", kind_name},
                                 {"title", *title}});
  }
  Json path = project_path;
  if (created.is_object())
    if (auto it = created.find("path"); it != created.end()) path = *it;
  bool success = true;
  if (created.is_object())
    if (auto it = created.find("success"); it != created.end() && it->is_boolean()) success = it->get<bool>();
  return Json{{"success", success},        {"path", path},
              {"projectPath", path},       {"contentPath", content_path},
              {"entryPath", content_path}, {"projectId", project_id},
              {"title", *title},           {"kind", kind_name}};
}

}  // namespace zarvo
