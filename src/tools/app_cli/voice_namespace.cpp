#include "tools/app_cli/voice_namespace.h"

#include <optional>

#include "helpers/text_basics.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/command_sources.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

using Names = std::vector<std::string_view>;

const Names kVoiceIdNames = {"voice-id", "voiceId", "id"};
const Names kSpokenVoiceNames = {"voice-id", "voiceId", "voice"};
const Names kOwnerAssetNames = {"owner-asset-id", "ownerAssetId", "asset-id", "assetId"};

std::optional<std::string> first_positional(const CommandSources& s) {
  if (s.parsed.positional.empty()) return std::nullopt;
  return s.parsed.positional.front();
}

// Writes the member when its sources give a value; nothing is added otherwise
// (the channel reports a missing id itself).
void set_member(Json& payload, const char* key, const std::optional<std::string>& text) {
  if (text) payload[key] = *text;
}

std::optional<std::string> option_or_first_word(const CommandSources& s, const Names& names) {
  auto text = s.option_text(names);
  return text ? text : first_positional(s);
}

}  // namespace

Result<Json> app_cli_voice_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                  const Json& payload) {
  if (words.empty()) return app_cli_help("voice");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 1)));
  const CommandSources s = command_sources(std::move(parsed), payload);
  const std::string& verb = words[0];
  Json request = merge_json_objects(s.options, payload);
  if (verb == "list") return invoke_workflow_channel(ctx, "voice:list", request);
  if (verb == "get" || verb == "delete") {
    set_member(request, "voiceId", option_or_first_word(s, kVoiceIdNames));
    return invoke_workflow_channel(ctx, "voice:" + verb, request);
  }
  if (verb == "clone") {
    set_member(request, "samplePath",
               option_or_first_word(s, {"sample-path", "samplePath", "path", "file-path", "filePath"}));
    set_member(request, "ownerAssetId", s.option_text(kOwnerAssetNames));
    set_member(request, "sampleFileKey", s.option_text({"sample-file-key", "sampleFileKey", "sample_file_key"}));
    return invoke_workflow_channel(ctx, "voice:clone", request);
  }
  if (verb == "speech" || verb == "tts") {
    if (!request.contains("input")) {
      auto input = s.option_text({"input", "text"});
      if (!input && !s.parsed.positional.empty()) input = join_texts(s.parsed.positional, " ");
      set_member(request, "input", input);
    }
    set_member(request, "voiceId", s.option_text(kSpokenVoiceNames));
    return invoke_workflow_channel(ctx, "voice:speech", request);
  }
  if (verb == "bind" || verb == "bind-asset") {
    set_member(request, "ownerAssetId", s.option_text(kOwnerAssetNames));
    set_member(request, "voiceId", s.option_text(kSpokenVoiceNames));
    return invoke_workflow_channel(ctx, "voice:bind-asset", request);
  }
  return Error{"unsupported voice action: " + verb};
}

}  // namespace zarvo
