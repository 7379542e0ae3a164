#include "tools/app_cli/work_namespace.h"

#include "helpers/text_basics.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

Result<Json> list_work(const InteractiveToolContext& ctx, const Json& options, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json listed, invoke_workflow_channel(ctx, "work:list", Json::object()));
  std::optional<std::string> status = first_scalar_field_as_text(options, {"status"});
  if (!status) status = first_string_field(payload, {"status"});
  const bool filtered = status && !is_blank(*status);
  const int64_t limit = command_limit(options, payload, 20, 50);
  Json items = Json::array();
  if (listed.is_array())
    for (const Json& item : listed) {
      if (static_cast<int64_t>(items.size()) >= limit) break;
      if (filtered) {
        auto it = item.is_object() ? item.find("status") : item.end();
        if (!item.is_object() || it == item.end() || !it->is_string() || it->get_ref<const std::string&>() != *status)
          continue;
      }
      items.push_back(item);
    }
  return Json{{"success", true}, {"workItems", std::move(items)}};
}

}  // namespace

Result<Json> app_cli_work_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                 const Json& payload) {
  if (words.empty()) return app_cli_help("work");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 1)));
  const Json options = options_object(parsed);
  const std::string& verb = words[0];
  if (verb == "list") return list_work(ctx, options, payload);
  if (verb == "ready") return invoke_workflow_channel(ctx, "work:ready", Json::object());
  if (verb == "get") {
    auto id = first_scalar_field_as_text(options, {"id"});
    if (!id && !parsed.positional.empty()) id = parsed.positional[0];
    if (!id) return Error{"work get requires --id"};
    return invoke_workflow_channel(ctx, "work:get", Json{{"id", *id}});
  }
  if (verb == "update") return invoke_workflow_channel(ctx, "work:update", merge_json_objects(options, payload));
  return Error{"unsupported work action: " + verb};
}

}  // namespace zarvo
