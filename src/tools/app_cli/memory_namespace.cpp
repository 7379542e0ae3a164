#include "tools/app_cli/memory_namespace.h"

#include "helpers/text_basics.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

Json memory_query_payload(const ParsedCliOptions& options, const Json& payload) {
  Json request = payload.is_object() ? payload : Json::object();
  const Json named = options_object(options);
  auto query = first_scalar_field_as_text(named, {"query", "q"});
  if (!query) query = first_string_field(payload, {"query"});
  if (!query) query = join_texts(options.positional, " ");
  request["query"] = *query;
  return merge_json_objects(request, named);
}

Result<Json> app_cli_memory_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                   const Json& payload) {
  if (words.empty()) return app_cli_help("memory");
  ZARVO_TRY_ASSIGN(ParsedCliOptions options, parse_cli_options(words_after(words, 1)));
  const std::string& verb = words[0];
  if (verb == "list" || verb == "diagnostics") return invoke_workflow_channel(ctx, "memory:" + verb, Json::object());
  if (verb == "rebuild-index" || verb == "rebuildIndex")
    return invoke_workflow_channel(ctx, "memory:rebuild-index", Json::object());
  if (verb == "search" || verb == "recall")
    return invoke_workflow_channel(ctx, "memory:" + verb, memory_query_payload(options, payload));
  if (verb == "add" || verb == "update" || verb == "archive")
    return invoke_workflow_channel(ctx, "memory:" + verb, merge_json_objects(options_object(options), payload));
  if (verb == "delete") {
    auto id = first_scalar_field_as_text(options_object(options), {"id"});
    if (!id && !options.positional.empty()) id = options.positional[0];
    if (!id) return Error{"memory delete requires --id"};
    return invoke_workflow_channel(ctx, "memory:delete", Json(*id));
  }
  return Error{"unsupported memory action: " + verb};
}

}  // namespace zarvo
