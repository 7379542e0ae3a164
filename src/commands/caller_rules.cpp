// The caller table and its verdict.
#include "commands/caller_rules.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "app_state/settings_catalogue.h"
#include "commands/chat_sessions_wander/attachment_channels.h"
#include "commands/knowledge/knowledge_document_source_channels.h"
#include "commands/manuscripts/richpost_channels.h"
#include "commands/mcp/mcp_server_channels.h"
#include "commands/system/settings_secrets.h"
#include "commands/system/settings_view.h"
#include "helpers/json_members.h"
#include "mcp/mcp_local_configs.h"
#include "mcp/mcp_server_config.h"
#include "mcp/mcp_servers.h"
#include "records/mcp_records.h"

namespace zarvo {

namespace {

constexpr std::string_view kPluginsText = "plugin channels are only available from the app window";
constexpr std::string_view kDaemonText = "assistant daemon channels are only available from the app window";
constexpr std::string_view kMediaDialogText =
    "media:import-files opens a file dialog and is only available from the app window";

// A draft is confirmed only by the boolean true; discarding stays open.
bool confirms_draft(const AppState&, const Json& payload) {
  return payload.is_object() && payload.value("confirm", Json()) == Json(true);
}

// A user-only key given the value the settings show already changes
// nothing: what an outside caller read (masked) and sends back whole is
// saved. Settings that cannot be read count as changed.
bool names_user_decided_setting(const AppState& state, const Json& payload) {
  if (!payload.is_object()) return false;
  auto stored = read_settings_view(state, false);
  const Json restored = restore_masked_secrets(payload, stored.ok() ? *stored : Json::object());
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    if (!user_decides_setting_key(it.key())) continue;
    auto given = restored.find(it.key());
    if (given == restored.end()) continue;  // a masked secret: the stored one stays
    if (!stored.ok() || !setting_value_unchanged(*stored, it.key(), *given)) return true;
  }
  return false;
}

// Whether `record` is switched on while the stored server it replaces (by
// id or name) is not, or there is none.
bool switches_on(const std::vector<McpServerRecord>& stored, const McpServerRecord& record) {
  if (!record.enabled) return false;
  return std::none_of(stored.begin(), stored.end(), [&](const McpServerRecord& old) {
    return old.enabled && (old.id == record.id || old.name == record.name);
  });
}

// Whether storing `record` is the user's to decide: it switches a server
// on, changes the tool policy of a server it replaces (which tools run and
// which wait for the user's confirmation), or brings a new server whose
// tools would run unconfirmed where a new server's would not.
bool stores_what_the_user_decides(const std::vector<McpServerRecord>& stored, const McpServerRecord& record) {
  const McpToolPolicy policy = effective_mcp_server_config(record).policy;
  bool replaces = false;
  for (const McpServerRecord& old : stored) {
    if (old.id != record.id && old.name != record.name) continue;
    replaces = true;
    if (effective_mcp_server_config(old).policy != policy) return true;
  }
  if (!replaces && mcp_policy_looser_than_default(policy)) return true;
  return switches_on(stored, record);
}

// A store that cannot be read counts as the user's: the call is refused. A
// payload the add cannot read passes on to the add's own refusal.
bool adds_what_the_user_decides(const AppState& state, const Json& payload) {
  auto stored = load_mcp_server_records(state);
  if (!stored.ok()) return true;
  auto added = mcp_added_server_record(state, payload);
  if (!added.ok()) return false;
  return stores_what_the_user_decides(*stored, added->record);
}

bool saves_what_the_user_decides(const AppState& state, const Json& payload) {
  if (!payload.is_object()) return false;
  std::vector<McpServerRecord> given;
  if (auto server = payload.find("server"); server != payload.end()) {
    if (auto record = mcp_server_record_from_value(*server)) given.push_back(std::move(*record));
  } else if (auto list = payload.find("servers"); list != payload.end() && list->is_array()) {
    for (const Json& item : *list)
      if (auto record = mcp_server_record_from_value(item)) given.push_back(std::move(*record));
  }
  if (given.empty()) return false;
  auto stored = load_mcp_server_records(state);
  if (!stored.ok()) return true;
  return std::any_of(given.begin(), given.end(),
                     [&](const McpServerRecord& r) { return stores_what_the_user_decides(*stored, r); });
}

// The local configurations an import would bring in: a server they add
// (one the list does not hold) whose policy is looser than the default.
bool imports_what_the_user_decides(const AppState& state, const Json&) {
  auto stored = load_mcp_server_records(state);
  if (!stored.ok()) return true;
  for (const McpConfigSource& source : discover_local_mcp_configs())
    for (const McpServerRecord& record : source.servers) {
      const bool held = std::any_of(stored->begin(), stored->end(), [&](const McpServerRecord& old) {
        return old.id == record.id || old.name == record.name;
      });
      if (!held && mcp_policy_looser_than_default(effective_mcp_server_config(record).policy)) return true;
    }
  return false;
}

constexpr CallerReach kUser = CallerReach::UserOnly;
constexpr CallerReach kNotTool = CallerReach::NotForCommandTool;

constexpr auto kRules = std::to_array<CallerRule>({
    // Approvals and decisions.
    {"cli-runtime:approve-escalation", kUser},
    {"team-runtime:decide-review-docket", kUser},
    {"review:dockets:decide", kUser},
    {"team-runtime:skip-review-docket", kUser},
    {"review:dockets:skip", kUser},
    {"team-runtime:archive-review-docket", kUser},
    {"review:dockets:archive", kUser},
    {"torvane:task-confirm", kUser, {}, confirms_draft},
    {"chat:confirm-tool", kUser},
    {"ai:confirm-tool", kUser},
    {"session-bridge:resolve-permission", kUser},
    {"manuscripts:accept-write-proposal", kUser},
    {"manuscripts:reject-write-proposal", kUser},
    {"manuscripts:confirm-package-script", kUser},
    // A member skill the model would publish, restore or drop itself.
    {"advisors:promote-member-skill-candidate", kUser},
    {"members:publish-skill-version", kUser},
    {"members:approve-distillation", kUser},
    {"advisors:rollback-member-skill-version", kUser},
    {"members:rollback-skill-version", kUser},
    {"advisors:discard-member-skill-candidate", kUser},
    // Files a person picks go into a folder the knowledge tool reads.
    {"advisors:upload-knowledge", kUser},
    {"advisors:pick-knowledge-files", kUser},
    {"advisors:pick-knowledge-folder", kUser},
    {"advisors:select-avatar", kUser},
    // The start's word on a workspace it did not use is the window's, once.
    {"settings:take-workspace-notice", kUser},
    // A confirmed brand draft makes a new brand space and switches to it.
    {"brand-workspace:initialization-draft:confirm", kUser},
    // Switching on outside code and paused work; an MCP server's tool policy.
    {"skills:enable", kUser},
    {"plugins:install", kUser},
    {"plugins:install-marketplace", kUser},
    {"plugins:set-enabled", kUser},
    {"mcp:enable", kUser},
    {"mcp:add", kUser, {}, adds_what_the_user_decides},
    {"mcp:save", kUser, {}, saves_what_the_user_decides},
    {"mcp:import-local", kUser, {}, imports_what_the_user_decides},
    {"torvane:runner-set-scheduled-enabled", kUser},
    // A document folder read again once the person confirms it on its row.
    {"knowledge:docs:confirm-source", kUser},
    {"torvane:runner-set-long-cycle-enabled", kUser},
    // Confinement, approval modes and the daemon's own configuration.
    {"db:save-settings", kUser, {}, names_user_decided_setting},
    {"assistant:daemon-start", kUser},
    {"assistant:daemon-stop", kUser},
    {"assistant:daemon-set-config", kUser},
    // What a person drives: files, dialogs, export targets, plugins, the daemon.
    {"chat:pick-attachment", kNotTool, kAttachmentUserOnly},
    {"chat:create-path-attachment", kNotTool, kAttachmentUserOnly},
    {"chat:create-video-thumbnail", kNotTool, kAttachmentUserOnly},
    {"chat:create-inline-attachment", kNotTool, kAttachmentUserOnly},
    {"knowledge:docs:add-files", kNotTool, kDocumentSourceDialogUserOnly},
    {"knowledge:docs:add-folder", kNotTool, kDocumentSourceDialogUserOnly},
    {"knowledge:docs:add-obsidian-vault", kNotTool, kDocumentSourceDialogUserOnly},
    {"media:import-files", kNotTool, kMediaDialogText},
    {"manuscripts:pick-richpost-export-path", kNotTool, kRichpostExportRefusal},
    {"manuscripts:save-richpost-export-archive", kNotTool, kRichpostExportRefusal},
    {"manuscripts:save-richpost-export-image", kNotTool, kRichpostExportRefusal},
    {"manuscripts:save-richpost-card-preview", kNotTool, kRichpostExportRefusal},
    {"plugins:list", kNotTool, kPluginsText},
    {"plugins:home", kNotTool, kPluginsText},
    {"plugins:uninstall", kNotTool, kPluginsText},
    {"plugins:read-data", kNotTool, kPluginsText},
    {"plugins:marketplace", kNotTool, kPluginsText},
    {"plugins:open-data-dir", kNotTool, kPluginsText},
    {"plugins:sync-capabilities", kNotTool, kPluginsText},
    {"plugins:choose-package", kNotTool, kPluginsText},
    {"plugins:preview-contributions", kNotTool, kPluginsText},
    {"assistant:daemon-status", kNotTool, kDaemonText},
    {"assistant:daemon-weixin-login-start", kNotTool, kDaemonText},
    {"assistant:daemon-weixin-login-wait", kNotTool, kDaemonText},
    // The daemon's token.
    {"assistant:daemon-get-token", CallerReach::WindowOnly},
    // A file the person chose in a form, written into the workspace.
    {"file:keep-chosen", CallerReach::WindowOnly},
    {"assistant:daemon-rotate-token", CallerReach::WindowOnly},
    // Where a source's folder leads now: told in the window's own dialog.
    {"knowledge:docs:source-target", CallerReach::WindowOnly},
    // A person's own link at an app folder, trusted, untrusted and shown
    // only in the window: what the app follows is theirs to decide.
    {"workspace:describe-folder-link", CallerReach::WindowOnly},
    {"workspace:trust-link", CallerReach::WindowOnly},
    {"workspace:untrust-link", CallerReach::WindowOnly},
    {"workspace:list-trusted-links", CallerReach::WindowOnly},
});


// Why programs on this machine come in with the daemon's token.
constexpr std::string_view kCapture =
    "the capture plugin hands captured notes, answers and media to the knowledge base";
constexpr std::string_view kBrandCapture = "the capture plugin fills the brand workspace from product pages";
constexpr std::string_view kAccountsImport = "a capture client imports the creator's own platform account";
constexpr std::string_view kProbe = "the runtime probe's live scenarios drive the app through its daemon";
constexpr std::string_view kProbeChat = "the runtime probe's invoke-real-ipc sends chat turns (/api/ipc/send)";
constexpr std::string_view kProbeCli =
    "the runtime probe's command-line scenarios run commands, confined as the user's settings say";
constexpr std::string_view kProbeTeam = "the runtime probe's team scenarios make a session, a member and its task";
constexpr std::string_view kProbeMcp =
    "the runtime probe's MCP scenarios add a server switched off and use one the user switched on";
constexpr std::string_view kProbeJobs =
    "the runtime probe's sequences make a generation job and follow it to its end; the local files a job names "
    "are taken only inside the workspace, read once into the job";
constexpr std::string_view kTaskDrafts =
    "a local scheduler proposes tasks; what an outside caller makes or changes waits for the user as a draft";
constexpr std::string_view kMasked = "a read of the sign-in's state, every credential masked for outside callers";
constexpr std::string_view kDiagnostics = "a local program reads the app's diagnostics, redacted as their upload is";
constexpr std::string_view kWebhook =
    "the assistant's messaging channels hand a message to a chat turn, checked by their own secret or the token";

constexpr auto kOutsideAllowed = std::to_array<OutsideAllowance>({
    {"app:get-version", kProbe},
    {"background-workers:get-pool-state", kDiagnostics},
    {"logs:get-recent", kDiagnostics},
    {"debug:get-recent", kDiagnostics},
    {"logs:list-pending-reports", kDiagnostics},
    {"debug:ui-log", "a local page's log lines join the app's log (/api/ipc/send), redacted as every line is"},
    {"db:get-settings", "the settings with every credential masked for outside callers"},
    {"db:save-settings",
     "local programs save their own preferences; keys only the user changes are refused by the row above"},
    {"auth:get-state", kMasked},
    {"zarvo-auth:me", kMasked},
    {"zarvo-auth:get-session-cached", kMasked},
    {"official:auth:get-session", kMasked},
    {"zarvo-auth:get-session", kMasked},
    {"official:account:summary", kMasked},
    {"zarvo-auth:api-keys:list", kMasked},
    {"official:models:list", "the models the sign-in offers, for a local program choosing one"},
    {"spaces:list", "a read: which spaces there are and which is active"},
    {"knowledge:health", kCapture},
    {"knowledge:ingest-entry", kCapture},
    {"knowledge:ingest-media-assets", kCapture},
    {"knowledge:ingest-document-source", kCapture},
    {"knowledge:batch-ingest", kCapture},
    {"knowledge:ingest-zhihu-answer", kCapture},
    {"knowledge:ingest-zhihu-article", kCapture},
    {"knowledge:list", "a capture client checks what it imported"},
    {"POST /api/knowledge/xhs/v2/entries", "the capture plugin's Xiaohongshu import, version 2 (stores nothing)"},
    {"brand-workspace:list", kBrandCapture},
    {"brand-workspace:get", kBrandCapture},
    {"brand-workspace:brand:upsert", kBrandCapture},
    {"brand-workspace:product:upsert", kBrandCapture},
    {"brand-workspace:sku:upsert", kBrandCapture},
    {"brand-workspace:product-detail-page:upsert", kBrandCapture},
    {"brand-workspace:product-asset-group:upsert", kBrandCapture},
    {"brand-workspace:initialization-draft:get", kBrandCapture},
    {"brand-workspace:initialization-draft:submit", kBrandCapture},
    {"brand-workspace:initialization-draft:discard", kBrandCapture},
    {"brand-workspace:initialization-draft:analyze", kBrandCapture},
    {"POST /api/knowledge/brand-workspace/product-captures", kBrandCapture},
    {"accounts:health", kAccountsImport},
    {"accounts:list", kAccountsImport},
    {"accounts:get", kAccountsImport},
    {"POST /api/accounts/import-sessions", kAccountsImport},
    {"POST /api/accounts/{accountId}/posts/batch", kAccountsImport},
    {"POST /api/accounts/{accountId}/comments/batch", kAccountsImport},
    {"POST /api/accounts/{accountId}/media/batch", kAccountsImport},
    {"POST /api/accounts/import-sessions/{sessionId}/complete", kAccountsImport},
    {"chat:send-message", kProbeChat},
    {"ai:start-chat", kProbeChat},
    {"chat:cancel", "a caller that sent a chat turn may stop it"},
    {"ai:cancel", "a caller that sent a chat turn may stop it"},
    {"chat:get-sessions", kProbe},
    {"chat:get-messages", kProbe},
    {"chat:create-context-session", kProbe},
    {"session-bridge:create-session", kProbe},
    {"session-bridge:send-message", kProbe},
    {"session-bridge:get-session", kProbe},
    {"session-bridge:list-sessions", kProbe},
    {"wander:get-random", kProbe},
    {"wander:brainstorm", kProbe},
    {"wander:list-history", kProbe},
    {"skills:list", kProbe},
    {"manuscripts:create-file", kProbe},
    {"cli-runtime:execute", kProbeCli},
    {"cli-runtime:get-execution", kProbeCli},
    {"cli-runtime:poll-execution", kProbeCli},
    {"cli-runtime:cancel-execution", kProbeCli},
    {"cli-runtime:detect", kProbeCli},
    {"cli-runtime:inspect", kProbeCli},
    {"cli-runtime:discover", kProbeCli},
    {"cli-runtime:list-tools", kProbeCli},
    {"team-runtime:create-session", kProbeTeam},
    {"team-runtime:get-session", kProbeTeam},
    {"team-runtime:list-sessions", kProbeTeam},
    {"team-runtime:add-member", kProbeTeam},
    {"team-runtime:list-members", kProbeTeam},
    {"team-runtime:create-task", kProbeTeam},
    {"team-runtime:update-task", kProbeTeam},
    {"team-runtime:list-tasks", kProbeTeam},
    {"team-runtime:submit-report", kProbeTeam},
    {"team-runtime:list-reports", kProbeTeam},
    {"team-runtime:complete-task", kProbeTeam},
    {"generation:submit-image", kProbeJobs},
    {"generation:submit-video", kProbeJobs},
    {"generation:submit-audio", kProbeJobs},
    {"generation:get-job", kProbeJobs},
    {"generation:list-jobs", kProbeJobs},
    {"generation:list-job-summaries", kProbeJobs},
    {"generation:await-job", kProbeJobs},
    {"generation:cancel-job", kProbeJobs},
    {"generation:retry-job", kProbeJobs},
    {"review:dockets:create", "a runner asks the user for a review; it cannot make the dockets an escalation owns"},
    {"review:dockets:get", "a runner reads the review it asked for"},
    {"review:dockets:list", "a runner reads the reviews it asked for"},
    {"mcp:add", kProbeMcp},
    {"mcp:save", kProbeMcp},
    {"mcp:get", kProbeMcp},
    {"mcp:list", kProbeMcp},
    {"mcp:test", kProbeMcp},
    {"mcp:call", kProbeMcp},
    {"mcp:list-tools", kProbeMcp},
    {"mcp:list-resources", kProbeMcp},
    {"mcp:list-resource-templates", kProbeMcp},
    {"torvane:task-preview", kTaskDrafts},
    {"torvane:task-create", kTaskDrafts},
    {"torvane:task-confirm", "discarding a draft; its confirmation is the user's (the row above)"},
    {"torvane:task-list", kTaskDrafts},
    {"torvane:task-stats", kTaskDrafts},
    {"torvane:task-update", kTaskDrafts},
    {"torvane:runner-add-scheduled", kTaskDrafts},
    {"torvane:runner-list-scheduled", kTaskDrafts},
    {"torvane:runner-list-long-cycle", kTaskDrafts},
    {"feishu webhook", kWebhook},
    {"weixin webhook", kWebhook},
    {"relay webhook", kWebhook},
    {"generic webhook", kWebhook},
});

}  // namespace

std::span<const CallerRule> caller_rules() { return kRules; }

std::span<const OutsideAllowance> outside_allowances() { return kOutsideAllowed; }

const OutsideAllowance* find_outside_allowance(std::string_view name) {
  static const auto* rows = [] {
    auto* map = new std::unordered_map<std::string_view, const OutsideAllowance*>();
    for (const OutsideAllowance& row : kOutsideAllowed) map->emplace(row.name, &row);
    return map;
  }();
  auto it = rows->find(name);
  return it == rows->end() ? nullptr : it->second;
}

const CallerRule* find_caller_rule(std::string_view channel) {
  static const auto* rows = [] {
    auto* map = new std::unordered_map<std::string_view, const CallerRule*>();
    for (const CallerRule& rule : kRules) map->emplace(rule.channel, &rule);
    return map;
  }();
  auto it = rows->find(channel);
  return it == rows->end() ? nullptr : it->second;
}

namespace {

constexpr auto kOutsideSettingKeys = std::to_array<std::string_view>({
    // Which model a use runs on, from the sources the user configured.
    "model_name",
    "model_name_wander",
    "model_name_chatroom",
    "model_name_knowledge",
    "model_name_torvane",
    "reasoning_effort",
    "reasoningEffort",
    "image_model",
    "video_model",
    "video_analysis_model",
    "visual_index_model",
    "embedding_model",
    "voice_tts_model",
    "tts_model",
    "voice_clone_model",
    "rerank_model",
    // What an image is asked for.
    "image_size",
    "image_quality",
    "image_aspect_ratio",
    // Sizes, counts and waits of indexing, parsing and turns.
    "visual_index_enabled",
    "video_analysis_enabled",
    "visual_index_prompt_version",
    "visual_index_timeout_seconds",
    "visual_index_pdf_max_pages",
    "visual_index_concurrency",
    "visual_index_max_image_edge",
    "visual_index_pdf_render_dpi",
    "visual_index_skip_small_images",
    "video_analysis_max_direct_video_bytes",
    "parser_timeout_seconds",
    "rerank_timeout_seconds",
    "chat_max_tokens_default",
    "chat_max_tokens_deepseek",
    "torvane_compact_target_tokens",
    "wander_deep_think_enabled",
});

// Keys that name an address, a key, confinement, an approval or the daemon
// are the user's even where the app does not know them.
bool names_what_the_user_decides(std::string_view key) {
  for (std::string_view end : {"_url", "_endpoint", "_key", "_origin", "_token", "_secret", "_dir"})
    if (key.ends_with(end)) return true;
  for (std::string_view start : {"cli_runtime_", "assistant_", "zarvo_auth_", "zarvo_official_", "transcription_"})
    if (key.starts_with(start)) return true;
  return key.find("approval") != std::string_view::npos || key.find("mcp_") != std::string_view::npos;
}

}  // namespace

bool outside_caller_may_set_setting_key(std::string_view key) {
  return std::find(kOutsideSettingKeys.begin(), kOutsideSettingKeys.end(), key) != kOutsideSettingKeys.end();
}

bool user_decides_setting_key(std::string_view key) {
  if (outside_caller_may_set_setting_key(key)) return false;
  return is_known_setting_key(key) || names_what_the_user_decides(key);
}

CallerVerdict judge_caller(const AppState& state, std::string_view channel, const Json& payload, ChannelCaller caller) {
  if (caller == ChannelCaller::Window) return CallerPasses{};
  const CallerRule* rule = find_caller_rule(channel);
  if (caller == ChannelCaller::Outside) {
    // Deny by default: what the allow table does not name is the user's.
    if (rule && rule->reach == CallerReach::WindowOnly) return CallerUnknown{};
    if (!find_outside_allowance(channel)) return CallerRefused{std::string(kUserOnlyText), ErrorKind::UserOnly};
  }
  if (!rule) return CallerPasses{};
  switch (rule->reach) {
    case CallerReach::WindowOnly: return CallerUnknown{};
    case CallerReach::NotForCommandTool:
      if (caller != ChannelCaller::AgentTool) return CallerPasses{};
      return CallerRefused{std::string(rule->text), ErrorKind::Refused};
    case CallerReach::UserOnly:
      if (rule->holds && !rule->holds(state, payload)) return CallerPasses{};
      return CallerRefused{std::string(kUserOnlyText), ErrorKind::UserOnly};
  }
  return CallerPasses{};
}

}  // namespace zarvo
