#include "tools/app_cli/subjects_namespace.h"

#include "helpers/text_basics.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

std::optional<std::string> subject_id(const ParsedCliOptions& options, const Json& payload) {
  if (auto id = first_scalar_field_as_text(options_object(options), {"id"})) return id;
  if (auto id = first_string_field(payload, {"id", "assetId", "subjectId"})) return id;
  if (!options.positional.empty()) return options.positional[0];
  return std::nullopt;
}

Result<Json> run_category_verb(const InteractiveToolContext& ctx, const std::string& verb,
                               const ParsedCliOptions& options, const Json& payload) {
  if (verb == "list") return invoke_workflow_channel(ctx, "subjects:categories:list", Json::object());
  if (verb == "create" || verb == "update")
    return invoke_workflow_channel(ctx, "subjects:categories:" + verb,
                                   merge_json_objects(options_object(options), payload));
  if (verb == "delete") {
    auto id = first_scalar_field_as_text(options_object(options), {"id"});
    if (!id && !options.positional.empty()) id = options.positional[0];
    if (!id) return Error{"subjects categories delete requires --id"};
    return invoke_workflow_channel(ctx, "subjects:categories:delete", Json{{"id", *id}});
  }
  return Error{"unsupported subjects categories action: " + verb};
}

// ASCII letters compared without case; every other byte exactly.
bool same_name_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text_ascii_lower(a) == text_ascii_lower(b);
}

}  // namespace

Json subjects_search_payload(const ParsedCliOptions& options, const Json& payload) {
  const Json named = options_object(options);
  auto query = first_scalar_field_as_text(named, {"query", "q"});
  if (!query) query = first_string_field(payload, {"query", "q", "name"});
  if (!query) query = join_texts(options.positional, " ");
  auto category = first_scalar_field_as_text(named, {"category-id", "category"});
  if (!category) category = first_string_field(payload, {"categoryId", "category-id", "category"});
  return Json{{"query", *query}, {"categoryId", category ? Json(*category) : Json(nullptr)}};
}

Result<Json> app_cli_subjects_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                     const Json& payload) {
  if (words.empty()) return app_cli_help("subjects");
  if (words[0] == "categories") {
    if (words.size() < 2) return app_cli_help("subjects");
    ZARVO_TRY_ASSIGN(ParsedCliOptions options, parse_cli_options(words_after(words, 2)));
    return run_category_verb(ctx, words[1], options, payload);
  }
  ZARVO_TRY_ASSIGN(ParsedCliOptions options, parse_cli_options(words_after(words, 1)));
  const std::string& verb = words[0];
  if (verb == "list") return invoke_workflow_channel(ctx, "subjects:list", Json::object());
  if (verb == "get" || verb == "delete") {
    auto id = subject_id(options, payload);
    if (!id) return Error{"subjects " + verb + " requires --id"};
    return invoke_workflow_channel(ctx, "subjects:" + verb, Json{{"id", *id}});
  }
  if (verb == "search")
    return invoke_workflow_channel(ctx, "subjects:search", subjects_search_payload(options, payload));
  if (verb == "create" || verb == "update")
    return invoke_workflow_channel(ctx, "subjects:" + verb, merge_json_objects(options_object(options), payload));
  return Error{"unsupported subjects action: " + verb};
}

Result<Json> resolve_asset_category(const InteractiveToolContext& ctx, const Json& payload) {
  Json resolved = payload.is_object() ? payload : Json::object();
  if (auto id = resolved.find("categoryId");
      id != resolved.end() && id->is_string() && !is_blank(id->get_ref<const std::string&>()))
    return resolved;
  auto name_member = resolved.find("categoryName");
  if (name_member == resolved.end() || !name_member->is_string()) return resolved;
  const std::string wanted = trim_text(name_member->get_ref<const std::string&>());
  if (wanted.empty()) return resolved;

  ZARVO_TRY_ASSIGN(Json listed, invoke_workflow_channel(ctx, "subjects:categories:list", Json::object()));
  std::optional<std::string> found;
  if (auto list = listed.find("categories"); listed.is_object() && list != listed.end() && list->is_array()) {
    for (const Json& category : *list) {
      if (!category.is_object()) continue;
      auto name = category.find("name");
      auto id = category.find("id");
      if (name == category.end() || !name->is_string() || id == category.end() || !id->is_string()) continue;
      if (!same_name_ignoring_ascii_case(trim_view(name->get_ref<const std::string&>()), wanted)) continue;
      found = id->get<std::string>();
      break;
    }
  }
  if (!found) {
    ZARVO_TRY_ASSIGN(Json created, invoke_workflow_channel(ctx, "subjects:categories:create", Json{{"name", wanted}}));
    const Json* id = nullptr;
    if (created.is_object())
      if (auto category = created.find("category"); category != created.end() && category->is_object())
        if (auto it = category->find("id"); it != category->end() && it->is_string()) id = &*it;
    if (id == nullptr) {
      if (created.is_object())
        if (auto error = created.find("error"); error != created.end() && error->is_string())
          return Error{error->get<std::string>()};
      return Error{"资产分类创建失败"};
    }
    found = id->get<std::string>();
  }
  resolved["categoryId"] = *found;
  return resolved;
}

}  // namespace zarvo
