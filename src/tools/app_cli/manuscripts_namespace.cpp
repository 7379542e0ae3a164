#include "tools/app_cli/manuscripts_namespace.h"

#include <filesystem>

#include "app_state/manuscript_place.h"
#include "app_state/workspace.h"
#include "helpers/folder_beneath.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/authoring_commands.h"
#include "tools/app_cli/host_save_validators.h"
#include "tools/app_cli/manuscript_proposal.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {


bool is_absolute_path_text(std::string_view path) {
  return backslashes_to_slashes(path).starts_with("/") || fs::path(std::string(path)).is_absolute();
}

// A path as the model gave it is never absolute, even where the authoring
// base would be put in front of it; where it lands must stay inside.
Status confine_given_and_target(const InteractiveToolContext& ctx, std::string_view given, std::string_view target) {
  if (is_absolute_path_text(given)) return Error{kOutsideManuscriptsRoot};
  return confine_manuscript_path(ctx, target);
}

std::optional<std::string> path_of(const ParsedCliOptions& options) {
  if (auto path = first_scalar_field_as_text(options_object(options), {"path"})) return path;
  if (!options.positional.empty()) return options.positional[0];
  return std::nullopt;
}

std::string text_member(const Json& body, const char* key) {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<Json> member(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  return *it;
}

Result<Json> run_layout(const InteractiveToolContext& ctx, const std::vector<std::string>& words, const Json& payload) {
  if (words.size() < 2) return app_cli_help("manuscripts");
  if (words[1] == "get") return invoke_workflow_channel(ctx, "manuscripts:get-layout", Json::object());
  if (words[1] == "save") return invoke_workflow_channel(ctx, "manuscripts:save-layout", payload);
  return Error{"unsupported manuscripts layout action: " + words[1]};
}

// read and delete send the path as given, once it is known to stay inside.
Result<Json> run_path_verb(const InteractiveToolContext& ctx, const std::string& verb,
                           const ParsedCliOptions& options) {
  auto path = path_of(options);
  if (!path) return Error{"manuscripts " + verb + " requires --path"};
  ZARVO_TRY_STATUS(confine_manuscript_path(ctx, *path));
  return invoke_workflow_channel(ctx, "manuscripts:" + verb, Json(*path));
}

Result<Json> run_write(const InteractiveToolContext& ctx, const ParsedCliOptions& options, const Json& payload) {
  auto path = path_of(options);
  if (!path) return Error{"manuscripts write requires --path"};
  const std::string target = resolve_manuscript_target_path(ctx, *path);
  ZARVO_TRY_STATUS(confine_given_and_target(ctx, *path, target));
  Json body = merge_json_objects(options_object(options), payload);
  body["path"] = target;
  if (!body.contains("content")) body["content"] = "";
  ZARVO_TRY_ASSIGN(auto guarded, guard_manuscript_save(ctx, path_authoring_kind(target), target, body));
  if (guarded) return std::move(*guarded);
  return invoke_workflow_channel(ctx, "manuscripts:save", body);
}

Result<Json> run_create(const InteractiveToolContext& ctx, const ParsedCliOptions& options, const Json& payload) {
  auto path = path_of(options);
  if (!path) return Error{"manuscripts create requires --path"};
  const std::string target = resolve_manuscript_target_path(ctx, *path);
  ZARVO_TRY_STATUS(confine_given_and_target(ctx, *path, target));
  const size_t slash = target.rfind('/');
  const Json named = options_object(options);
  auto title = first_scalar_field_as_text(named, {"title"});
  std::optional<std::string> content;
  if (payload.is_object())
    if (auto it = payload.find("content"); it != payload.end() && it->is_string()) content = it->get<std::string>();
  if (!content) content = first_scalar_field_as_text(named, {"content"});
  return invoke_workflow_channel(ctx, "manuscripts:create-file",
                                 Json{{"parentPath",
                                       slash == std::string::npos ? std::string() : target.substr(0, slash)},
                                      {"name", slash == std::string::npos ? target : target.substr(slash + 1)},
                                      {"title", title ? Json(*title) : Json(nullptr)},
                                      {"content", content.value_or("")}});
}

}  // namespace

Status confine_manuscript_path(const InteractiveToolContext& ctx, std::string_view path) {
  if (is_absolute_path_text(path)) return Error{kOutsideManuscriptsRoot};
  auto resolved = resolve_manuscript_path(ctx.state, backslashes_to_slashes(path));
  if (!resolved.ok()) return std::move(resolved).take_error();
  return {};
}

std::string resolve_manuscript_target_path(const InteractiveToolContext& ctx, std::string_view given) {
  const std::string path = backslashes_to_slashes(given);
  if (is_blank(path)) return path;
  std::optional<AuthoringBase> base = current_authoring_base(ctx);
  if (!base) return path.ends_with(".md") ? path : path + ".md";
  const std::string folder = backslashes_to_slashes(base->folder.value_or(""));
  std::string joined = path;
  if (!is_blank(folder) && folder != path && !path.starts_with(folder + "/")) {
    std::string trimmed = folder;
    while (trimmed.ends_with("/")) trimmed.pop_back();
    joined = trimmed + "/" + path;
  }
  if (!joined.ends_with(".md")) return joined;
  auto place = open_manuscript_place(ctx.state, joined);
  // Only whether something is there: nothing is opened (a FIFO never blocks).
  if (!place.ok() || place->name.empty() || !entry_beneath(place->parent.fd, place->name))
    return without_md_suffixes(joined);
  return joined;
}

Result<std::optional<Json>> guard_manuscript_save(const InteractiveToolContext& ctx, std::optional<AuthoringKind> kind,
                                                  const std::string& path, const Json& body) {
  const std::string text = text_member(body, "content");
  ZARVO_TRY_STATUS(run_host_save_validators(ctx, kind, text));
  return propose_manuscript_write(ctx, path, text, member(body, "metadata"));
}

Result<Json> app_cli_manuscripts_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                        const Json& payload) {
  if (words.empty()) return app_cli_help("manuscripts");
  if (words[0] == "layout") return run_layout(ctx, words, payload);
  ZARVO_TRY_ASSIGN(ParsedCliOptions options, parse_cli_options(words_after(words, 1)));
  const std::string& verb = words[0];
  if (verb == "list") return invoke_workflow_channel(ctx, "manuscripts:list", Json::object());
  if (verb == "read" || verb == "delete") return run_path_verb(ctx, verb, options);
  if (verb == "write" || verb == "save") return run_write(ctx, options, payload);
  if (verb == "create") return run_create(ctx, options, payload);
  if (verb == "write-current") {
    Json body = merge_json_objects(options_object(options), payload);
    if (!body.contains("content")) body["content"] = "";
    return app_cli_write_current_manuscript(ctx, body);
  }
  if (verb == "create-project") return app_cli_create_manuscript(ctx, options, payload);
  return Error{"unsupported manuscripts action: " + verb};
}

}  // namespace zarvo
