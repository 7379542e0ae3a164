#include "tools/app_cli/app_cli_help.h"

#include <array>
#include <span>

namespace zarvo {

namespace {

constexpr auto kRootLines = std::to_array<std::string_view>({
    "help [namespace]",
    "chat sessions list|get",
    "spaces list|get|create|rename|delete|switch",
    "assets list|get|search|categories list|create|update|delete",
    "subjects list|get|search|categories list|create|update|delete",
    "manuscripts list|read|write|create|delete|theme apply|preview|create|save|delete|background-upload|previews|layout get|save",
    "media list|get|edit|transcribe|update|bind|delete",
    "voice list|get|clone|bind-asset|speech|delete",
    "image generate|history list|get|providers|models",
    "video generate",
    "knowledge list|search",
    "work list|ready|get|update",
    "memory list|search|recall|add|update|archive|delete|rebuild-index|diagnostics",
    "torvane runner-status|runner-run-now|runner-start|runner-stop|runner-set-config|task-preview|task-create|task-confirm|task-update|task-cancel|task-list|task-stats|profile-bundle|profile-read|profile-update|profile-onboarding",
    "runtime query|resume|fork-session|get-trace|get-checkpoints|get-tool-results|tasks create|list|get|resume|cancel|background list|get|cancel|team list-sessions|create-session|get-session|add-member|create-task|update-task|request-report|submit-report|mcp-contract|session-enter-diagnostics|session-bridge status|list-sessions|get-session",
    "settings summary|get|set",
    "skills list|invoke|create|save|enable|disable|market-install",
    "mcp list|sessions|oauth-status|save|test|call|list-tools|list-resources|list-resource-templates|disconnect|disconnect-all|discover-local|import-local",
    "ai roles-list|detect-protocol|test-connection",
});

constexpr auto kAiLines = std::to_array<std::string_view>({
    "ai roles-list",
    "ai detect-protocol --base-url <url>",
    "ai test-connection --base-url <url> [--api-key <key>]",
});

constexpr auto kMcpLines = std::to_array<std::string_view>({
    "mcp list",
    "mcp sessions",
    "mcp oauth-status --id <serverId>",
    "mcp save [payload]",
    "mcp test [payload.server]",
    "mcp call --method <method> [payload.server] [payload.params]",
    "mcp list-tools [payload.server]",
    "mcp list-resources [payload.server]",
    "mcp list-resource-templates [payload.server]",
    "mcp disconnect [payload.server]",
    "mcp disconnect-all",
    "mcp discover-local",
    "mcp import-local",
});

constexpr auto kChatLines = std::to_array<std::string_view>({
    "chat sessions list",
    "chat sessions get --id <sessionId>",
});

constexpr auto kWorkLines = std::to_array<std::string_view>({
    "work list",
    "work ready",
    "work get --id <workId>",
    "work update --id <workId> [--status done]",
});

constexpr auto kSpacesLines = std::to_array<std::string_view>({
    "spaces list",
    "spaces get --id <spaceId>",
    "spaces rename --id <spaceId> --name <newName>",
    "spaces delete --id <spaceId>",
    "spaces switch --id <spaceId>",
});

constexpr auto kAssetsLines = std::to_array<std::string_view>({
    "assets list",
    "assets get --id <assetId>",
    "assets search --query \"keyword\"",
    "assets categories list",
    "assets categories create --name <name>",
    "assets categories update --id <categoryId> --name <name>",
    "assets categories delete --id <categoryId>",
});

constexpr auto kManuscriptsLines = std::to_array<std::string_view>({
    "manuscripts list",
    "manuscripts read --path <relativePath>",
    "manuscripts create-project --title <title> [--kind post|article] [--parent <folder>]",
    "manuscripts write-current [payload.content]",
    "manuscripts write --path <relativePath> [payload.content]",
    "manuscripts create --path <relativePath>",
    "manuscripts delete --path <relativePath>",
    "manuscripts layout get",
    "manuscripts layout save [payload]",
});

constexpr auto kMediaLines = std::to_array<std::string_view>({
    "media list",
    "media get --id <assetId>",
    "media edit --source-path <videoPath> [payload.operations]",
    "media transcribe --source-path <videoPath> [--format srt|vtt|text|json]",
    "media update --asset-id <assetId> [--title ...]",
    "media bind --asset-id <assetId> --manuscript-path <path>",
    "media delete --asset-id <assetId>",
});

constexpr auto kVoiceLines = std::to_array<std::string_view>({
    "voice list",
    "voice get --voice-id <voiceId>",
    "voice clone --sample-path <audioPath> [--owner-asset-id <assetId>]",
    "voice bind-asset --owner-asset-id <assetId> --voice-id <voiceId>",
    "voice speech --voice-id <voiceId> --input \"text\"",
    "voice delete --voice-id <voiceId>",
});

constexpr auto kImageLines = std::to_array<std::string_view>({
    "image generate --prompt \"...\" [--aspect-ratio 1:1] [--quality high] [--resolution 2K]",
    "image generate --prompt \"...\" [--mode reference-guided] [--reference-images /abs/a.png,/abs/b.png]",
    "image generate --prompt \"...\" [--subject-ids subject_a,subject_b]",
    "image history list",
    "image history get --id <assetId>",
    "image providers",
    "image models",
});

constexpr auto kVideoLines = std::to_array<std::string_view>({
    "video analyze --path <workspaceRelativePath> [--mode smart_edit] [payload.instruction]",
    "video generate --prompt \"...\" [--mode text-to-video] [--duration 8] [--resolution 1080p]",
    "video generate --prompt \"...\" --duration 45  # long video: runtime splits into <=15s segments and returns one concatenated video",
    "video generate --prompt \"...\" --mode reference-guided --reference-images /abs/a.png,/abs/b.png",
    "video generate [payload.videoSegments]  # explicit scene segments, each <=15s, concatenated into one final video",
    "video generate --prompt \"...\" --mode first-last-frame --reference-images /abs/first.png,/abs/last.png",
    "video generate --prompt \"...\" --mode continuation --first-clip /abs/clip.mp4",
    "video generate --mode reference-guided --duration 6 --aspect-ratio 9:16  # put approved storyboardMarkdown/storyboardShots in payload so the host can compile the final execution prompt",
});

constexpr auto kKnowledgeLines = std::to_array<std::string_view>({
    "knowledge list",
    "knowledge search --query \"keyword\"",
});

constexpr auto kMemoryLines = std::to_array<std::string_view>({
    "memory list",
    "memory search --query \"keyword\"",
    "memory add [payload.content / payload.tags]",
    "memory delete --id <memoryId>",
});

constexpr auto kTorvaneLines = std::to_array<std::string_view>({
    "torvane runner-status",
    "torvane runner-run-now",
    "torvane runner-start [--interval-minutes 15]",
    "torvane runner-stop",
    "torvane runner-set-config [payload]",
    "torvane task-preview [payload.intent/name/cron/actionType/ownerScope]",
    "torvane task-create [payload.previewToken + payload.intent]",
    "torvane task-confirm --draft-id <draftId> [--confirm true]",
    "torvane task-update --job-definition-id <jobDefinitionId> --reason <reason> [payload.patch]",
    "torvane task-cancel --job-definition-id <jobDefinitionId> [--reason <reason>]",
    "torvane task-list [--owner-scope <ownerScope>]",
    "torvane task-stats",
    "torvane profile-bundle",
    "torvane profile-read --doc-type user",
    "torvane profile-update --doc-type user [payload.markdown]",
    "torvane profile-onboarding",
});

constexpr auto kRuntimeLines = std::to_array<std::string_view>({
    "runtime query [--session-id <sessionId>] --message \"...\"",
    "runtime resume --session-id <sessionId>",
    "runtime fork-session --session-id <sessionId>",
    "runtime get-trace --session-id <sessionId> [--limit 50]",
    "runtime get-checkpoints --session-id <sessionId> [--limit 50]",
    "runtime get-tool-results --session-id <sessionId> [--limit 50]",
    "runtime tasks create [payload or payload.payload]",
    "runtime tasks list",
    "runtime tasks get --task-id <taskId>",
    "runtime tasks resume --task-id <taskId>",
    "runtime tasks cancel --task-id <taskId>",
    "runtime background list",
    "runtime background get --task-id <taskId>",
    "runtime background cancel --task-id <taskId>",
    "runtime session-enter-diagnostics [--title <title>]",
    "runtime session-bridge status",
    "runtime session-bridge list-sessions",
    "runtime session-bridge get-session --session-id <sessionId>",
});

constexpr auto kSettingsLines = std::to_array<std::string_view>({
    "settings summary",
    "settings get",
    "settings set [payload]",
});

constexpr auto kSkillsLines = std::to_array<std::string_view>({
    "skills list",
    "skills invoke --name <skill>",
    "skills create --name <skill>",
    "skills save --location <path> --content \"...\"",
    "skills enable --name <skill>",
    "skills disable --name <skill>",
    "skills uninstall --name <skill> [--scope user|workspace]",
    "skills install-from-repo --source <github-url-or-owner/repo> [--ref <ref>] [--path <path>] [--scope user|workspace]",
    "skills market-install --slug <slug>  # placeholder registration only; use cli_runtime.* to provision external tools",
});

constexpr auto kOtherLines = std::to_array<std::string_view>({"help"});

struct HelpEntry {
  std::string_view name;
  std::span<const std::string_view> lines;
};

constexpr auto kHelp = std::to_array<HelpEntry>({
    {"root", kRootLines},
    {"ai", kAiLines},
    {"mcp", kMcpLines},
    {"chat", kChatLines},
    {"work", kWorkLines},
    {"spaces", kSpacesLines},
    {"assets", kAssetsLines},
    {"subjects", kAssetsLines},
    {"manuscripts", kManuscriptsLines},
    {"media", kMediaLines},
    {"voice", kVoiceLines},
    {"image", kImageLines},
    {"video", kVideoLines},
    {"knowledge", kKnowledgeLines},
    {"memory", kMemoryLines},
    {"torvane", kTorvaneLines},
    {"runtime", kRuntimeLines},
    {"settings", kSettingsLines},
    {"skills", kSkillsLines},
});

}  // namespace

Json app_cli_help(const std::optional<std::string>& name) {
  const std::string asked = name.value_or("root");
  std::span<const std::string_view> lines = kOtherLines;
  for (const HelpEntry& entry : kHelp)
    if (entry.name == asked) lines = entry.lines;
  Json commands = Json::array();
  for (std::string_view line : lines) commands.push_back(std::string(line));
  return Json{{"commands", std::move(commands)}, {"namespace", asked}, {"success", true}};
}

}  // namespace zarvo
