// The known settings keys, grouped as the parts that read them, each with
// what it may hold. The ranges are those the readers bound a value to; where
// a reader sets none, the bounds a person would expect of the setting.
#include "app_state/settings_catalogue.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "app_state/settings_keys.h"
#include "app_state/workspace.h"
#include "app_state/workspace_choice.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace keys = settings_key;

using K = SettingKind;

constexpr SettingRow text(std::string_view key) { return {key, K::kText, 0, 0}; }
constexpr SettingRow flag(std::string_view key) { return {key, K::kFlag, 0, 0}; }
constexpr SettingRow count(std::string_view key, int64_t min, int64_t max) { return {key, K::kCount, min, max}; }
constexpr SettingRow stamp(std::string_view key) { return {key, K::kStamp, 0, 0}; }
constexpr SettingRow json(std::string_view key) { return {key, K::kJson, 0, 0}; }
constexpr SettingRow flag_group(std::string_view key) { return {key, K::kFlagGroup, 0, 0}; }

constexpr auto kMemberFlagKeys = std::to_array<std::string_view>({
    "memberToolPolicy",
    "member_tool_policy",
    "member_tool_policy_enabled",
    "memberRuntimeOverlay",
    "member_runtime_overlay",
    "member_runtime_overlay_enabled",
    "memberSkillAutoRefresh",
    "member_skill_auto_refresh",
    "member_skill_auto_refresh_enabled",
    "memberSkillDistillation",
    "member_skill_distillation",
    "member_skill_distillation_enabled",
});

constexpr auto kRows = std::to_array<SettingRow>({
    // Model sources, routes and the chat model.
    json(keys::kAiSources),
    json(keys::kAiModelRoutes),
    text(keys::kDefaultAiSourceId),
    stamp(keys::kAiModelDefaultsInitializedAt),
    text(keys::kApiEndpoint),
    text(keys::kApiKey),
    text(keys::kModelName),
    text(keys::kModelNameWander),
    text(keys::kModelNameChatroom),
    text(keys::kModelNameKnowledge),
    text(keys::kModelNameTorvane),
    text(keys::kReasoningEffort),
    text("reasoningEffort"),
    // Media and the other model choices.
    text(keys::kImageEndpoint),
    text(keys::kImageApiKey),
    text(keys::kImageModel),
    text(keys::kImageProvider),
    text(keys::kImageProviderTemplate),
    {"image_size", K::kImageSize, 256, 4096},
    text("image_quality"),
    text("image_aspect_ratio"),
    text(keys::kVideoModel),
    text(keys::kVideoEndpoint),
    text(keys::kVideoApiKey),
    text("video_provider"),
    text(keys::kVideoAnalysisModel),
    text(keys::kVideoAnalysisProtocol),
    flag(keys::kVideoAnalysisEnabled),
    text("video_analysis_endpoint"),
    text("video_analysis_api_key"),
    count("video_analysis_max_direct_video_bytes", 0, int64_t{2} << 30),
    text(keys::kVisualIndexModel),
    text(keys::kVisualIndexProvider),
    flag(keys::kVisualIndexEnabled),
    text(keys::kVisualIndexEndpoint),
    text(keys::kVisualIndexApiKey),
    text(keys::kVisualIndexPromptVersion),
    count(keys::kVisualIndexTimeoutSeconds, 10, 300),
    count(keys::kVisualIndexPdfMaxPages, 1, 200),
    count(keys::kVisualIndexConcurrency, 1, 4),
    count(keys::kVisualIndexMaxImageEdge, 512, 4096),
    count(keys::kVisualIndexPdfRenderDpi, 72, 300),
    flag(keys::kVisualIndexSkipSmallImages),
    text(keys::kEmbeddingModel),
    text(keys::kEmbeddingEndpoint),
    text(keys::kEmbeddingKey),
    text(keys::kTranscriptionModel),
    text(keys::kTranscriptionEndpoint),
    text(keys::kTranscriptionKey),
    text(keys::kVoiceTtsModel),
    text(keys::kTtsModel),
    text(keys::kVoiceCloneModel),
    text("voice_endpoint"),
    text("voice_api_key"),
    text("voice_provider"),
    text("tts_endpoint"),
    text("tts_api_key"),
    text("tts_provider"),
    // Reranking and web search.
    text("rerank_endpoint"),
    text("cross_encoder_rerank_endpoint"),
    text("rerank_api_key"),
    text("rerank_model"),
    count("rerank_timeout_seconds", 5, 120),
    text("search_provider"),
    text("search_endpoint"),
    text("search_api_key"),
    // The document parsing services.
    text(keys::kDoclingEndpoint),
    text(keys::kParserDoclingEndpoint),
    text(keys::kTikaEndpoint),
    text(keys::kParserTikaEndpoint),
    text(keys::kUnstructuredEndpoint),
    text(keys::kParserUnstructuredEndpoint),
    text(keys::kParserApiKey),
    count(keys::kParserTimeoutSeconds, 10, 300),
    // The official account and service, updates, the daemon's Feishu platform.
    json(keys::kAuthSession),
    json(keys::kAuthSessions),
    json(keys::kAuthPoints),
    json(keys::kAuthCallRecords),
    json(keys::kOfficialModels),
    json(keys::kOfficialPricing),
    json(keys::kAuthApiKeys),
    json(keys::kAuthOrders),
    json(keys::kAuthWechatLogin),
    text(keys::kOfficialBaseUrl),
    text(keys::kOfficialRealm),
    text(keys::kAppUpdateBaseUrl),
    text(keys::kAssistantFeishuBaseUrl),
    // Switches, limits and the network.
    flag(keys::kWanderDeepThinkEnabled),
    flag(keys::kWanderSkillLoadingEnabled),
    flag(keys::kProxyEnabled),
    text("proxy_url"),
    text("proxy_bypass"),
    flag(keys::kDeveloperModeEnabled),
    stamp("developer_mode_unlocked_at"),
    count(keys::kChatMaxTokensDefault, 1, 1'000'000),
    count(keys::kChatMaxTokensDeepseek, 1, 1'000'000),
    json("experimental"),
    json("role_mapping"),
    text("active_space_id"),
    // The member skills' feature flags, directly or in one of their groups.
    flag(kMemberFlagKeys[0]),
    flag(kMemberFlagKeys[1]),
    flag(kMemberFlagKeys[2]),
    flag(kMemberFlagKeys[3]),
    flag(kMemberFlagKeys[4]),
    flag(kMemberFlagKeys[5]),
    flag(kMemberFlagKeys[6]),
    flag(kMemberFlagKeys[7]),
    flag(kMemberFlagKeys[8]),
    flag(kMemberFlagKeys[9]),
    flag(kMemberFlagKeys[10]),
    flag(kMemberFlagKeys[11]),
    flag_group("memberSkillFlags"),
    flag_group("featureFlags"),
    flag_group("features"),
    // Workspace, logging and diagnostics.
    {keys::kWorkspaceDir, K::kFolder, 0, 0},
    flag(keys::kDebugLogEnabled),
    text(keys::kDiagnosticsReportEndpoint),
    text(keys::kDiagnosticsUploadConsent),
    flag(keys::kDiagnosticsAutoSendSameCrash),
    stamp(keys::kDiagnosticsLastPromptedAt),
    count(keys::kReleaseLogRetentionDays, 0, 3650),
    count(keys::kReleaseLogMaxFileMb, 0, 1024),
    // Session context and memory.
    count(keys::kTorvaneCompactTargetTokens, 16'000, 2'000'000),
    json(keys::kMemoryMaintenanceStatus),
    // The person's trusted links at app folders.
    json(keys::kTrustedFolderLinks),
    // Skills, plugins and MCP servers: where they come from, the legacy list.
    text(keys::kSkillMarketplaceRegistryUrl),
    text(keys::kSkillGithubBaseUrl),
    text("plugin_github_web_origin"),
    text("plugin_github_api_origin"),
    text("plugin_github_raw_origin"),
    json("mcp_servers_json"),
    // The command runtime.
    text(keys::kCliRuntimeExecutionMode),
    count(keys::kCliRuntimeMaxProcesses, 1, 100'000),
    count(keys::kCliRuntimeMaxMemoryMb, 16, 1'048'576),
    count(keys::kCliRuntimeMaxCpuSeconds, 1, 7 * 24 * 3600),
    count(keys::kCliRuntimeBackgroundLimitSeconds, 1, 30 * 24 * 3600),
    {keys::kCliRuntimePassedEnvVars, K::kTextList, 0, 0},
});

bool is_member_flag_key(std::string_view key) {
  return std::find(kMemberFlagKeys.begin(), kMemberFlagKeys.end(), key) != kMemberFlagKeys.end();
}

// A JSON integer, or a text of decimal digits with one optional sign and
// blanks around it; none for anything else (a fraction among them).
std::optional<int64_t> whole_number(const Json& value) {
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(INT64_MAX)) return INT64_MAX;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || number > static_cast<uint64_t>(INT64_MAX)) return negative ? INT64_MIN : INT64_MAX;
  return negative ? -static_cast<int64_t>(number) : static_cast<int64_t>(number);
}

bool is_image_size(const Json& value, int64_t min, int64_t max) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  if (text == "auto") return true;
  const size_t by = text.find_first_of("x*");
  if (by == std::string::npos) return false;
  for (std::string_view side : {std::string_view(text).substr(0, by), std::string_view(text).substr(by + 1)}) {
    auto number = whole_number(Json(std::string(side)));
    if (side.empty() || side.front() < '0' || side.front() > '9' || !number || *number < min || *number > max)
      return false;
  }
  return true;
}

std::string quoted(std::string_view key) { return "「" + std::string(key) + "」"; }

}  // namespace

bool is_known_setting_key(std::string_view key) { return find_setting_row(key).has_value(); }

std::optional<SettingRow> find_setting_row(std::string_view key) {
  for (const SettingRow& row : kRows)
    if (row.key == key) return row;
  return std::nullopt;
}

std::span<const SettingRow> setting_rows() { return kRows; }

std::span<const std::string_view> member_feature_flag_keys() { return kMemberFlagKeys; }

std::optional<std::string> setting_value_refusal(std::string_view key, const Json& value) {
  std::optional<SettingRow> row = find_setting_row(key);
  if (!row || value.is_null()) return std::nullopt;
  const std::string name = quoted(key);
  switch (row->kind) {
    case K::kText:
      if (value.is_string()) return std::nullopt;
      return name + "须为文本";
    case K::kFlag:
      if (value.is_boolean()) return std::nullopt;
      return name + "须为 true 或 false";
    case K::kCount: {
      auto number = whole_number(value);
      if (number && *number >= row->min && *number <= row->max) return std::nullopt;
      return name + "须为 " + std::to_string(row->min) + " 到 " + std::to_string(row->max) + " 之间的整数";
    }
    case K::kStamp:
      if (value.is_number_integer() || value.is_string()) return std::nullopt;
      return name + "须为时间（毫秒数或文本）";
    case K::kJson:
      if (value.is_string() || value.is_object() || value.is_array()) return std::nullopt;
      return name + "须为 JSON 文本、对象或列表";
    case K::kTextList:
      if (value.is_string()) return std::nullopt;
      if (value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); }))
        return std::nullopt;
      return name + "须为文本或文本列表";
    case K::kImageSize:
      if (is_image_size(value, row->min, row->max)) return std::nullopt;
      return name + "须为 auto 或「宽x高」，宽和高各为 " + std::to_string(row->min) + " 到 " +
             std::to_string(row->max) + " 之间的整数";
    case K::kFolder:
      if (!value.is_string()) return name + "须为文本";
      if (!is_relative_workspace_setting(value.get_ref<const std::string&>())) {
        auto kept = workspace_setting_text(value.get_ref<const std::string&>());
        if (!kept.ok() || is_blank(*kept)) return std::nullopt;
        return workspace_choice_refusal(*kept);
      }
      return name + "须为绝对路径（以 / 或 ~/ 开头），「" +
             text_cut_with_ellipsis(value.get_ref<const std::string&>(), 80) +
             "」是相对路径，会落在程序启动时所在的文件夹里";
    case K::kFlagGroup: {
      const std::string only = name + "须为对象，只含成员功能开关，每项为 true 或 false";
      if (!value.is_object()) return only;
      for (const auto& [member, flag] : value.items())
        if (!is_member_flag_key(member) || !(flag.is_boolean() || flag.is_null())) return only;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace zarvo
