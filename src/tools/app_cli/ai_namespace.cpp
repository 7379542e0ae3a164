#include "tools/app_cli/ai_namespace.h"

#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/command_sources.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

// The model source described by the options, else the payload's texts.
Json model_source(const CommandSources& s, bool with_key) {
  Json source{{"baseURL", s.text({"base-url", "baseURL"}, {"baseURL"}).value_or("")},
              {"presetId", text_or_null(s.text({"preset-id", "presetId"}, {"presetId"}))},
              {"protocol", text_or_null(s.text({"protocol"}, {"protocol"}))}};
  if (with_key) source["apiKey"] = text_or_null(s.text({"api-key", "apiKey"}, {"apiKey"}));
  return source;
}

}  // namespace

Result<Json> app_cli_ai_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                               const Json& payload) {
  if (words.empty()) return app_cli_help("ai");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 1)));
  const CommandSources s = command_sources(std::move(parsed), payload);
  const std::string& verb = words[0];
  if (verb == "roles-list") return invoke_workflow_channel(ctx, "ai:roles:list", Json::object());
  if (verb == "detect-protocol") return invoke_workflow_channel(ctx, "ai:detect-protocol", model_source(s, false));
  if (verb == "test-connection") return invoke_workflow_channel(ctx, "ai:test-connection", model_source(s, true));
  return Error{"unsupported ai action: " + verb};
}

}  // namespace zarvo
