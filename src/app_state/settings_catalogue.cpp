// The known settings keys, grouped as the parts that read them.
#include "app_state/settings_catalogue.h"

#include <algorithm>
#include <array>

#include "app_state/settings_keys.h"

namespace zarvo {

namespace {

namespace keys = settings_key;

constexpr auto kKnownKeys = std::to_array<std::string_view>({
    // Model sources, routes and the chat model.
    keys::kAiSources, keys::kAiModelRoutes, keys::kDefaultAiSourceId, keys::kAiModelDefaultsInitializedAt,
    keys::kApiEndpoint, keys::kApiKey, keys::kModelName, keys::kModelNameWander, keys::kModelNameChatroom,
    keys::kModelNameKnowledge, keys::kModelNameTorvane, keys::kReasoningEffort, "reasoningEffort",
    // Media and the other model choices.
    keys::kImageEndpoint, keys::kImageApiKey, keys::kImageModel, keys::kImageProvider, keys::kImageProviderTemplate,
    "image_size", "image_quality", "image_aspect_ratio", keys::kVideoModel, keys::kVideoEndpoint, keys::kVideoApiKey,
    "video_provider", keys::kVideoAnalysisModel, keys::kVideoAnalysisProtocol, keys::kVideoAnalysisEnabled,
    "video_analysis_endpoint", "video_analysis_api_key", "video_analysis_max_direct_video_bytes",
    keys::kVisualIndexModel, keys::kVisualIndexProvider, keys::kVisualIndexEnabled, keys::kVisualIndexEndpoint,
    keys::kVisualIndexApiKey, keys::kVisualIndexPromptVersion, keys::kVisualIndexTimeoutSeconds,
    keys::kVisualIndexPdfMaxPages, keys::kVisualIndexConcurrency, keys::kVisualIndexMaxImageEdge,
    keys::kVisualIndexPdfRenderDpi, keys::kVisualIndexSkipSmallImages, keys::kEmbeddingModel,
    keys::kEmbeddingEndpoint, keys::kEmbeddingKey, keys::kTranscriptionModel, keys::kTranscriptionEndpoint,
    keys::kTranscriptionKey, keys::kVoiceTtsModel, keys::kTtsModel, keys::kVoiceCloneModel, "voice_endpoint",
    "voice_api_key", "voice_provider", "tts_endpoint", "tts_api_key", "tts_provider",
    // Reranking and web search.
    "rerank_endpoint", "cross_encoder_rerank_endpoint", "rerank_api_key", "rerank_model", "rerank_timeout_seconds",
    "search_provider", "search_endpoint", "search_api_key",
    // The document parsing services.
    keys::kDoclingEndpoint, keys::kParserDoclingEndpoint, keys::kTikaEndpoint, keys::kParserTikaEndpoint,
    keys::kUnstructuredEndpoint, keys::kParserUnstructuredEndpoint, keys::kParserApiKey, keys::kParserTimeoutSeconds,
    // The official account and service, updates, the daemon's Feishu platform.
    keys::kAuthSession, keys::kAuthSessions, keys::kAuthPoints, keys::kAuthCallRecords, keys::kOfficialModels,
    keys::kOfficialPricing, keys::kAuthApiKeys, keys::kAuthOrders, keys::kAuthWechatLogin, keys::kOfficialBaseUrl,
    keys::kOfficialRealm, keys::kAppUpdateBaseUrl, keys::kAssistantFeishuBaseUrl,
    // Switches, limits and the network.
    keys::kWanderDeepThinkEnabled, keys::kWanderSkillLoadingEnabled, keys::kProxyEnabled, "proxy_url",
    "proxy_bypass", keys::kDeveloperModeEnabled, "developer_mode_unlocked_at", keys::kChatMaxTokensDefault,
    keys::kChatMaxTokensDeepseek, "experimental", "role_mapping", "active_space_id",
    // Workspace, logging and diagnostics.
    keys::kWorkspaceDir, keys::kDebugLogEnabled, keys::kDiagnosticsReportEndpoint, keys::kDiagnosticsUploadConsent,
    keys::kDiagnosticsAutoSendSameCrash, keys::kDiagnosticsLastPromptedAt, keys::kReleaseLogRetentionDays,
    keys::kReleaseLogMaxFileMb,
    // Session context and memory.
    keys::kTorvaneCompactTargetTokens, keys::kMemoryMaintenanceStatus,
    // Skills, plugins and MCP servers: where they come from, the legacy list.
    keys::kSkillMarketplaceRegistryUrl, keys::kSkillGithubBaseUrl, "plugin_github_web_origin",
    "plugin_github_api_origin", "plugin_github_raw_origin", "mcp_servers_json",
    // The command runtime.
    keys::kCliRuntimeExecutionMode, keys::kCliRuntimeMaxProcesses, keys::kCliRuntimeMaxMemoryMb,
    keys::kCliRuntimeMaxCpuSeconds, keys::kCliRuntimeBackgroundLimitSeconds, keys::kCliRuntimePassedEnvVars,
});

}  // namespace

bool is_known_setting_key(std::string_view key) {
  return std::find(kKnownKeys.begin(), kKnownKeys.end(), key) != kKnownKeys.end();
}

}  // namespace zarvo
