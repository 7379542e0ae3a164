#include "tools/app_cli/torvane_namespace.h"

#include <array>
#include <optional>
#include <utility>

#include "helpers/text_basics.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/command_sources.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

using Sources = CommandSources;

// An option counts as a flag only when its text is exactly "true" or
// "false"; the payload's member only when a JSON boolean.
std::optional<bool> option_flag(const Sources& s, const std::vector<std::string_view>& names) {
  auto text = s.option_text(names);
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::optional<bool> payload_flag(const Sources& s, const char* key) {
  auto value = s.value(key);
  if (value && value->is_boolean()) return value->get<bool>();
  return std::nullopt;
}

bool flag_or(const Sources& s, const std::vector<std::string_view>& names, const char* key, bool fallback) {
  if (auto flag = option_flag(s, names)) return *flag;
  return payload_flag(s, key).value_or(fallback);
}

// The document named by an option, else the first positional word, else the
// payload's "docType" (the form the action's schema takes).
std::optional<std::string> doc_type(const Sources& s) {
  auto type = s.option_text({"doc-type", "type"});
  if (!type && !s.parsed.positional.empty()) type = s.parsed.positional.front();
  if (!type) type = s.payload_text({"docType"});
  return type;
}

Result<Json> send(const InteractiveToolContext& ctx, std::string_view channel, Json payload) {
  return invoke_workflow_channel(ctx, channel, payload);
}

Result<Json> task_confirm(const InteractiveToolContext& ctx, const Sources& s) {
  auto draft = s.text({"draft-id", "draftId"}, {"draftId"});
  if (!draft) return Error{"torvane task-confirm requires --draft-id"};
  return send(ctx, "torvane:task-confirm",
              Json{{"draftId", *draft}, {"confirm", flag_or(s, {"confirm"}, "confirm", true)}});
}

Result<Json> task_update(const InteractiveToolContext& ctx, const Sources& s) {
  auto job = s.text({"job-definition-id", "jobDefinitionId"}, {"jobDefinitionId"});
  if (!job) return Error{"torvane task-update requires --job-definition-id"};
  auto reason = s.text({"reason"}, {"reason"});
  if (!reason) return Error{"torvane task-update requires --reason"};
  return send(ctx, "torvane:task-update",
              Json{{"jobDefinitionId", *job}, {"reason", *reason}, {"patch", s.value_or("patch", Json::object())}});
}

// A draft id is cancelled under the job definition id.
Result<Json> task_cancel(const InteractiveToolContext& ctx, const Sources& s) {
  auto job = s.option_text({"job-definition-id", "jobDefinitionId"});
  if (!job) job = s.option_text({"draft-id", "draftId"});
  if (!job) job = s.payload_text({"jobDefinitionId"});
  if (!job) job = s.payload_text({"draftId"});
  if (!job) return Error{"torvane task-cancel requires --job-definition-id"};
  return send(ctx, "torvane:task-cancel",
              Json{{"jobDefinitionId", *job}, {"reason", text_or_null(s.text({"reason"}, {"reason"}))}});
}

Result<Json> task_list(const InteractiveToolContext& ctx, const Sources& s) {
  return send(ctx, "torvane:task-list",
              Json{{"ownerScope", text_or_null(s.text({"owner-scope", "ownerScope"}, {"ownerScope"}))},
                   {"includeDrafts", flag_or(s, {"include-drafts", "includeDrafts"}, "includeDrafts", true)}});
}

Result<Json> profile_update(const InteractiveToolContext& ctx, const Sources& s) {
  auto type = doc_type(s);
  if (!type) return Error{"torvane profile-update requires --doc-type"};
  auto markdown = s.payload_text({"markdown"});
  if (!markdown) markdown = s.option_text({"markdown"});
  return send(ctx, "torvane:profile:update-doc",
              Json{{"docType", *type},
                   {"markdown", markdown.value_or("")},
                   {"reason", text_or_null(s.text({"reason"}, {"reason"}))}});
}

// Where each profile document stands under the bundle's "files"; other doc types ("user"
// among them) pick nothing.
constexpr auto kProfileDocuments = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"soul", "soul"},
    {"agent", "agent"},
    {"identity", "identity"},
    {"brand_profile", "brandProfile"},
    {"brand-profile", "brandProfile"},
    {"creator_profile", "brandProfile"},
    {"creator-profile", "brandProfile"},
});

// The bundle's files.<member>, or null where the bundle holds none.
Json profile_document(const Json& bundle, const std::string& type) {
  for (const auto& [name, member] : kProfileDocuments) {
    if (name != type) continue;
    auto files = bundle.is_object() ? bundle.find("files") : bundle.end();
    if (!bundle.is_object() || files == bundle.end() || !files->is_object()) return nullptr;
    auto it = files->find(std::string(member));
    return it == files->end() ? Json(nullptr) : *it;
  }
  return nullptr;
}

Result<Json> profile_read(const InteractiveToolContext& ctx, const Sources& s) {
  const std::string type = doc_type(s).value_or("user");
  ZARVO_TRY_ASSIGN(Json bundle, send(ctx, "torvane:profile:get-bundle", Json::object()));
  Json content = profile_document(bundle, type);
  const bool picked = !content.is_null();
  return Json{{"success", picked}, {"docType", type}, {"content", std::move(content)}};
}

Result<Json> profile_onboarding(const InteractiveToolContext& ctx) {
  ZARVO_TRY_ASSIGN(Json bundle, send(ctx, "torvane:profile:get-bundle", Json::object()));
  Json state = bundle.is_object() && bundle.contains("onboardingState") ? bundle["onboardingState"] : Json(nullptr);
  bool completed = false;
  if (state.is_object())
    if (auto it = state.find("completedAt"); it != state.end() && it->is_string())
      completed = !is_blank(it->get_ref<const std::string&>());
  return Json{{"success", !state.is_null()}, {"completed", completed}, {"state", std::move(state)}};
}

}  // namespace

Result<Json> app_cli_torvane_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                    const Json& payload) {
  if (words.empty()) return app_cli_help("torvane");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 1)));
  const Sources s = command_sources(std::move(parsed), payload);
  const std::string& verb = words[0];
  if (verb == "runner-status" || verb == "runner-run-now" || verb == "runner-stop" || verb == "task-stats")
    return send(ctx, "torvane:" + verb, Json::object());
  if (verb == "runner-start" || verb == "runner-set-config")
    return send(ctx, "torvane:" + verb, merge_json_objects(s.options, payload));
  if (verb == "task-preview" || verb == "task-create")
    return send(ctx, "torvane:" + verb, payload.is_object() ? payload : s.options);
  if (verb == "task-confirm") return task_confirm(ctx, s);
  if (verb == "task-update") return task_update(ctx, s);
  if (verb == "task-cancel") return task_cancel(ctx, s);
  if (verb == "task-list") return task_list(ctx, s);
  if (verb == "profile-bundle") return send(ctx, "torvane:profile:get-bundle", Json::object());
  if (verb == "profile-read") return profile_read(ctx, s);
  if (verb == "profile-update") return profile_update(ctx, s);
  if (verb == "profile-onboarding") return profile_onboarding(ctx);
  // The project list is retired: the runner keeps its own.
  if (verb == "projects" || verb == "list-projects")
    return Json{{"success", true}, {"projects", Json::array()}, {"deprecated", true}};
  return Error{"unsupported torvane action: " + verb};
}

}  // namespace zarvo
