// The names of the flat settings object's keys, each spelled once. The
// settings stay one JSON object with snake_case keys (unknown keys are kept
// as they are); code that reads or writes a key names it through these.
// Keys ending in "_json" hold JSON written as text.
#pragma once

namespace zarvo::settings_key {

// Model sources, routes and the chat model.
inline constexpr char kAiSources[] = "ai_sources_json";
inline constexpr char kAiModelRoutes[] = "ai_model_routes_json";
inline constexpr char kDefaultAiSourceId[] = "default_ai_source_id";
inline constexpr char kAiModelDefaultsInitializedAt[] = "ai_model_defaults_initialized_at";
inline constexpr char kApiEndpoint[] = "api_endpoint";
inline constexpr char kApiKey[] = "api_key";
inline constexpr char kModelName[] = "model_name";
inline constexpr char kModelNameWander[] = "model_name_wander";
inline constexpr char kModelNameChatroom[] = "model_name_chatroom";
inline constexpr char kModelNameKnowledge[] = "model_name_knowledge";
inline constexpr char kModelNameTorvane[] = "model_name_torvane";
inline constexpr char kReasoningEffort[] = "reasoning_effort";

// Media and other model choices.
inline constexpr char kImageEndpoint[] = "image_endpoint";
inline constexpr char kImageApiKey[] = "image_api_key";
inline constexpr char kImageModel[] = "image_model";
inline constexpr char kImageProvider[] = "image_provider";
inline constexpr char kImageProviderTemplate[] = "image_provider_template";
inline constexpr char kVideoModel[] = "video_model";
inline constexpr char kVideoEndpoint[] = "video_endpoint";
inline constexpr char kVideoApiKey[] = "video_api_key";
inline constexpr char kVideoAnalysisModel[] = "video_analysis_model";
inline constexpr char kVideoAnalysisProtocol[] = "video_analysis_protocol";
inline constexpr char kVideoAnalysisEnabled[] = "video_analysis_enabled";
inline constexpr char kVisualIndexModel[] = "visual_index_model";
inline constexpr char kVisualIndexProvider[] = "visual_index_provider";
inline constexpr char kVisualIndexEnabled[] = "visual_index_enabled";
inline constexpr char kVisualIndexEndpoint[] = "visual_index_endpoint";
inline constexpr char kVisualIndexApiKey[] = "visual_index_api_key";
inline constexpr char kVisualIndexPromptVersion[] = "visual_index_prompt_version";
inline constexpr char kVisualIndexTimeoutSeconds[] = "visual_index_timeout_seconds";
inline constexpr char kVisualIndexPdfMaxPages[] = "visual_index_pdf_max_pages";
inline constexpr char kVisualIndexConcurrency[] = "visual_index_concurrency";
inline constexpr char kVisualIndexMaxImageEdge[] = "visual_index_max_image_edge";
inline constexpr char kVisualIndexPdfRenderDpi[] = "visual_index_pdf_render_dpi";
inline constexpr char kVisualIndexSkipSmallImages[] = "visual_index_skip_small_images";
inline constexpr char kEmbeddingModel[] = "embedding_model";
inline constexpr char kEmbeddingEndpoint[] = "embedding_endpoint";
inline constexpr char kEmbeddingKey[] = "embedding_key";
inline constexpr char kTranscriptionModel[] = "transcription_model";
inline constexpr char kTranscriptionEndpoint[] = "transcription_endpoint";
inline constexpr char kTranscriptionKey[] = "transcription_key";
inline constexpr char kVoiceTtsModel[] = "voice_tts_model";
inline constexpr char kTtsModel[] = "tts_model";
inline constexpr char kVoiceCloneModel[] = "voice_clone_model";

// The document parsing services (each endpoint also under its "parser_" name).
inline constexpr char kDoclingEndpoint[] = "docling_endpoint";
inline constexpr char kParserDoclingEndpoint[] = "parser_docling_endpoint";
inline constexpr char kTikaEndpoint[] = "tika_endpoint";
inline constexpr char kParserTikaEndpoint[] = "parser_tika_endpoint";
inline constexpr char kUnstructuredEndpoint[] = "unstructured_endpoint";
inline constexpr char kParserUnstructuredEndpoint[] = "parser_unstructured_endpoint";
inline constexpr char kParserApiKey[] = "parser_api_key";
inline constexpr char kParserTimeoutSeconds[] = "parser_timeout_seconds";

// The official account and service.
inline constexpr char kAuthSession[] = "zarvo_auth_session_json";
inline constexpr char kAuthSessions[] = "zarvo_auth_sessions_json";
inline constexpr char kAuthPoints[] = "zarvo_auth_points_json";
inline constexpr char kAuthCallRecords[] = "zarvo_auth_call_records_json";
inline constexpr char kOfficialModels[] = "zarvo_official_models_json";
inline constexpr char kOfficialPricing[] = "zarvo_official_pricing_json";
inline constexpr char kAuthApiKeys[] = "zarvo_auth_api_keys_json";
inline constexpr char kAuthOrders[] = "zarvo_auth_orders_json";
inline constexpr char kAuthWechatLogin[] = "zarvo_auth_wechat_login_json";
inline constexpr char kOfficialBaseUrl[] = "zarvo_official_base_url";
inline constexpr char kOfficialRealm[] = "zarvo_official_realm";
inline constexpr char kAppUpdateBaseUrl[] = "app_update_base_url";
// The Feishu open platform the daemon replies through.
inline constexpr char kAssistantFeishuBaseUrl[] = "assistant_feishu_base_url";

// Switches and limits.
inline constexpr char kWanderDeepThinkEnabled[] = "wander_deep_think_enabled";
inline constexpr char kWanderSkillLoadingEnabled[] = "wander_skill_loading_enabled";
inline constexpr char kProxyEnabled[] = "proxy_enabled";
inline constexpr char kDeveloperModeEnabled[] = "developer_mode_enabled";
inline constexpr char kChatMaxTokensDefault[] = "chat_max_tokens_default";
inline constexpr char kChatMaxTokensDeepseek[] = "chat_max_tokens_deepseek";

// Workspace, logging and diagnostics.
inline constexpr char kWorkspaceDir[] = "workspace_dir";
inline constexpr char kDebugLogEnabled[] = "debug_log_enabled";
inline constexpr char kDiagnosticsReportEndpoint[] = "diagnostics_report_endpoint";
inline constexpr char kDiagnosticsUploadConsent[] = "diagnostics_upload_consent";
inline constexpr char kDiagnosticsAutoSendSameCrash[] = "diagnostics_auto_send_same_crash";
inline constexpr char kDiagnosticsLastPromptedAt[] = "diagnostics_last_prompted_at";
inline constexpr char kReleaseLogRetentionDays[] = "release_log_retention_days";
inline constexpr char kReleaseLogMaxFileMb[] = "release_log_max_file_mb";

// Session context and memory.
inline constexpr char kTorvaneCompactTargetTokens[] = "torvane_compact_target_tokens";
inline constexpr char kMemoryMaintenanceStatus[] = "zarvo_memory_maintenance_status_json";

// The links of the person's own at app folders they trusted at the window
// (a list of TrustedFolderLink records).
inline constexpr char kTrustedFolderLinks[] = "trusted_folder_links";

// Skill installs: the marketplace registry and where "owner/repo" points.
inline constexpr char kSkillMarketplaceRegistryUrl[] = "skill_marketplace_registry_url";
inline constexpr char kSkillGithubBaseUrl[] = "skill_github_base_url";

// The CLI runtime: "managed", "unrestricted", anything else host-compatible.
inline constexpr char kCliRuntimeExecutionMode[] = "cli_runtime_execution_mode";
// The bounds of each agent command's process tree, and of a background run.
inline constexpr char kCliRuntimeMaxProcesses[] = "cli_runtime_max_processes";
inline constexpr char kCliRuntimeMaxMemoryMb[] = "cli_runtime_max_memory_mb";
inline constexpr char kCliRuntimeMaxCpuSeconds[] = "cli_runtime_max_cpu_seconds";
inline constexpr char kCliRuntimeBackgroundLimitSeconds[] = "cli_runtime_background_limit_seconds";
// Names of the app's variables that commands and MCP servers get beyond the
// base set (a list, or one text of names split by commas, spaces or lines).
inline constexpr char kCliRuntimePassedEnvVars[] = "cli_runtime_passed_env_vars";

}  // namespace zarvo::settings_key
