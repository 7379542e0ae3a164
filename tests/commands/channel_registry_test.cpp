// The channel registry: every channel the chain answers, listed once, under
// its family's name rules, and equal to the list kept here, so a channel that
// appears, moves or disappears is noticed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "chat/chat_channel.h"
#include "commands/dispatch.h"
#include "commands/family_routers.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using Listed = std::tuple<std::string, std::string, std::string>;  // router, family, channel

const std::vector<Listed>& golden_channels() {
  static const std::vector<Listed> list = [] {
    std::vector<Listed> out;
    for (const char* channel : {"app:get-version",
                                "app:check-update",
                                "app:startup-migration-start",
                                "app:startup-migration-status",
                                "app:open-path",
                                "app:open-release-page",
                                "app:open-knowledge-api-guide",
                                "settings:pick-workspace-dir",
                                "settings:take-workspace-notice",
                                "db:get-settings",
                                "db:save-settings",
                                "clipboard:read-text",
                                "clipboard:write-html",
                                "ai-model-manager:snapshot",
                                "ai-model-manager:resolve",
                                "logs:get-status",
                                "debug:get-status",
                                "logs:get-recent",
                                "debug:get-recent",
                                "logs:open-dir",
                                "debug:open-log-dir",
                                "logs:append-renderer",
                                "logs:set-upload-consent",
                                "logs:list-pending-reports",
                                "logs:export-bundle",
                                "logs:upload-report",
                                "logs:dismiss-report",
                                "logs:create-feedback-report",
                                "debug:get-runtime-summary"})
      out.emplace_back("handle_app_channel", "handle_app_channel", channel);
    for (const char* channel : {"audio:start-recording", "audio:stop-recording", "audio:cancel-recording",
                                "audio:get-capture-capability", "audio:open-microphone-settings"})
      out.emplace_back("handle_audio_channel", "handle_audio_channel", channel);
    for (const char* channel : {"voice:get", "voice:list", "voice:clone", "voice:speech", "voice:delete",
                                "voice:bind-asset", "voice:save-recording", "assets:bind-voice"})
      out.emplace_back("handle_voice_channel", "handle_voice_channel", channel);
    for (const char* channel : {"auth:get-state",
                                "zarvo-auth:login-sms",
                                "auth:login-sms",
                                "zarvo-auth:register-sms",
                                "zarvo-auth:login-wechat-code",
                                "zarvo-auth:send-sms-code",
                                "zarvo-auth:me",
                                "zarvo-auth:get-session-cached",
                                "official:auth:get-session",
                                "zarvo-auth:get-session",
                                "zarvo-auth:bootstrap",
                                "zarvo-auth:refresh",
                                "auth:refresh-now",
                                "zarvo-auth:logout",
                                "auth:logout",
                                "official:auth:clear-session",
                                "official:auth:set-session",
                                "zarvo-auth:set-realm",
                                "zarvo-auth:wechat-url",
                                "auth:login-wechat-start",
                                "zarvo-auth:wechat-status",
                                "auth:login-wechat-poll",
                                "zarvo-auth:points",
                                "zarvo-auth:pricing",
                                "official:account:summary",
                                "zarvo-auth:pricing-refresh",
                                "zarvo-auth:api-keys:list",
                                "zarvo-auth:api-keys:create",
                                "zarvo-auth:api-keys:set-current",
                                "zarvo-auth:products",
                                "zarvo-auth:call-records",
                                "zarvo-auth:order-status",
                                "zarvo-auth:create-page-pay-order",
                                "zarvo-auth:create-wechat-native-order",
                                "zarvo-auth:open-payment-form",
                                "official:billing:products",
                                "official:billing:create-order",
                                "official:billing:list-orders",
                                "official:billing:list-calls",
                                "official:models:list"})
      out.emplace_back("handle_official_account_channel", "handle_official_account_channel", channel);
    for (const char* channel : {"wechat-official:bind", "wechat-official:unbind", "wechat-official:get-status",
                                "wechat-official:create-draft"})
      out.emplace_back("handle_wechat_official_channel", "handle_wechat_official_channel", channel);
    for (const char* channel :
         {"plugins:list", "plugins:home", "plugins:install", "plugins:uninstall", "plugins:read-data",
          "plugins:marketplace", "plugins:set-enabled", "plugins:open-data-dir", "plugins:sync-capabilities",
          "plugins:install-marketplace", "plugins:choose-package", "plugins:preview-contributions"})
      out.emplace_back("plugins_channel_router", "plugins_channel_router", channel);
    for (const char* channel : {"spaces:list", "spaces:create", "spaces:rename", "spaces:switch", "spaces:delete",
                                "spaces:onboarding-state", "workspace:describe-folder-link", "workspace:trust-link",
                                "workspace:untrust-link", "workspace:list-trusted-links"})
      out.emplace_back("handle_spaces_channel", "handle_spaces_channel", channel);
    for (const char* channel : {"embedding:compute", "embedding:get-sorted-sources", "embedding:get-manuscript-cache",
                                "embedding:save-manuscript-cache", "similarity:get-cache", "similarity:save-cache",
                                "similarity:get-knowledge-version", "indexing:get-stats", "indexing:clear-queue",
                                "indexing:remove-item", "indexing:rebuild-all", "indexing:rebuild-advisor"})
      out.emplace_back("handle_embedding_channel", "handle_embedding_channel", channel);
    for (const char* channel :
         {"brand-workspace:list", "brand-workspace:get", "brand-workspace:brand:upsert",
          "brand-workspace:product:upsert", "brand-workspace:sku:upsert", "brand-workspace:product-detail-page:upsert",
          "brand-workspace:product-asset-group:upsert", "brand-workspace:rebuild-ai-index",
          "brand-workspace:video-creators:list", "brand-workspace:video-creator:plan",
          "brand-workspace:video-creator:character-sheet", "brand-workspace:video-creator:generate",
          "brand-workspace:video-creator:delete", "brand-workspace:initialization-draft:get",
          "brand-workspace:initialization-draft:submit", "brand-workspace:initialization-draft:discard",
          "brand-workspace:initialization-draft:analyze", "brand-workspace:initialization-draft:confirm"})
      out.emplace_back("handle_brand_workspace_channel", "handle_brand_workspace_channel", channel);
    for (const char* channel :
         {"subjects:list", "subjects:get", "subjects:search", "subjects:create", "subjects:update", "subjects:delete",
          "subjects:categories:list", "subjects:categories:create", "subjects:categories:update",
          "subjects:categories:delete"})
      out.emplace_back("handle_subjects_channel", "handle_subjects_channel", channel);
    for (const char* channel :
         {"file:save-as", "file:save-zip", "file:copy-image", "file:show-in-folder", "file:download-assets",
          "file:preview-resolve", "file:workflow-assets:materialize", "file:keep-chosen"})
      out.emplace_back("handle_file_channel", "handle_file_channel", channel);
    for (const char* channel :
         {"assistant:daemon-status", "assistant:daemon-start", "assistant:daemon-stop", "assistant:daemon-set-config",
          "assistant:daemon-weixin-login-start", "assistant:daemon-weixin-login-wait", "assistant:daemon-get-token",
          "assistant:daemon-rotate-token", "background-workers:get-pool-state"})
      out.emplace_back("handle_assistant_daemon_channel", "handle_assistant_daemon_channel", channel);
    for (const char* channel : {"accounts:get", "accounts:list", "accounts:health"})
      out.emplace_back("handle_accounts_channel", "handle_accounts_channel", channel);
    for (const char* channel : {"advisors:list",
                                "advisors:create",
                                "advisors:update",
                                "advisors:delete",
                                "advisors:list-templates",
                                "advisors:pick-knowledge-files",
                                "advisors:pick-knowledge-folder",
                                "advisors:select-avatar",
                                "advisors:upload-knowledge",
                                "advisors:delete-knowledge",
                                "advisors:get-videos",
                                "advisors:refresh-videos",
                                "advisors:retry-failed",
                                "advisors:download-video",
                                "advisors:fetch-youtube-info",
                                "advisors:download-youtube-subtitles",
                                "advisors:update-youtube-settings",
                                "advisors:youtube-runner-status",
                                "advisors:youtube-runner-run-now",
                                "members:distill-skill",
                                "members:enqueue-distillation",
                                "members:evaluate-skill",
                                "members:compile-skill-package",
                                "advisors:inspect-member-skill",
                                "members:preview-distillation",
                                "members:list-distillation-candidates",
                                "advisors:promote-member-skill-candidate",
                                "members:publish-skill-version",
                                "members:approve-distillation",
                                "advisors:rollback-member-skill-version",
                                "members:rollback-skill-version",
                                "advisors:discard-member-skill-candidate",
                                "advisors:optimize-prompt",
                                "advisors:optimize-prompt-deep"})
      out.emplace_back("handle_advisors_channel", "handle_advisors_channel", channel);
    for (const char* channel : {"knowledge:ingest-entry",
                                "knowledge:ingest-media-assets",
                                "knowledge:ingest-document-source",
                                "knowledge:docs:add-files",
                                "knowledge:docs:add-folder",
                                "knowledge:docs:add-obsidian-vault",
                                "knowledge:docs:delete-source",
                                "knowledge:docs:confirm-source",
                                "knowledge:docs:source-target",
                                "knowledge:batch-ingest",
                                "knowledge:retry-youtube-subtitle",
                                "knowledge:delete-youtube",
                                "knowledge:delete-batch",
                                "knowledge:ingest-zhihu-answer",
                                "knowledge:ingest-zhihu-article",
                                "knowledge:transcribe",
                                "knowledge:list",
                                "knowledge:list-page",
                                "knowledge:delete",
                                "knowledge:health",
                                "media:list",
                                "media:open",
                                "media:bind",
                                "media:update",
                                "media:delete",
                                "media:open-root",
                                "media:import-files",
                                "cover:generate",
                                "cover:list",
                                "cover:open",
                                "cover:open-root",
                                "cover:templates:list",
                                "cover:templates:save",
                                "cover:templates:delete",
                                "cover:templates:import-legacy",
                                "cover:save-template-image",
                                "animation-elements:list",
                                "animation-elements:save",
                                "animation-elements:delete",
                                "animation-elements:open-root",
                                "knowledge:glob",
                                "knowledge:grep",
                                "knowledge:read",
                                "knowledge:list-youtube",
                                "knowledge:docs:list",
                                "knowledge:get-item-detail",
                                "knowledge:get-index-status",
                                "knowledge:rebuild-catalog",
                                "knowledge:open-index-root",
                                "knowledge:read-youtube-subtitle",
                                "knowledge:youtube-regenerate-summaries"})
      out.emplace_back("handle_library_channel", "handle_library_channel", channel);
    for (const char* channel : {"mcp:add",
                                "mcp:get",
                                "mcp:list",
                                "mcp:save",
                                "mcp:remove",
                                "mcp:delete",
                                "mcp:enable",
                                "mcp:disable",
                                "mcp:test",
                                "mcp:call",
                                "mcp:list-tools",
                                "mcp:list-resources",
                                "mcp:list-resource-templates",
                                "mcp:sessions",
                                "mcp:disconnect",
                                "mcp:disconnect-all",
                                "mcp:oauth-status",
                                "mcp:discover-local",
                                "mcp:import-local",
                                "tools:hooks:list",
                                "tools:hooks:register",
                                "tools:hooks:remove",
                                "tools:diagnostics:list",
                                "tools:diagnostics:run-ai",
                                "tools:diagnostics:run-direct"})
      out.emplace_back("handle_mcp_channel", "handle_mcp_channel", channel);
    for (const char* channel :
         {"skills:list", "skills:save", "skills:invoke", "skills:create", "skills:enable", "ai:roles:list",
          "skills:disable", "skills:uninstall", "skills:marketplace", "ai:detect-protocol", "ai:test-connection",
          "skills:market-install", "skills:install-from-repo"})
      out.emplace_back("handle_skills_ai_channel", "handle_skills_ai_channel", channel);
    out.emplace_back("handle_llm_readiness_channel", "handle_llm_readiness_channel", "llm-readiness:get-state");
    out.emplace_back("handle_llm_readiness_channel", "handle_llm_readiness_channel", "llm-readiness:refresh");
    for (const char* channel : {"image-gen:generate", "video-gen:generate"})
      out.emplace_back("handle_generate_channel", "handle_generate_channel", channel);
    for (const char* channel :
         {"generation:get-job", "generation:get-job-artifacts", "generation:list-jobs", "generation:list-job-summaries",
          "generation:submit-image", "generation:submit-video", "generation:submit-audio",
          "generation:submit-voice-clone", "generation:cancel-job", "generation:delete-job", "generation:retry-job",
          "generation:await-job", "generation:get-runtime-status", "generation:upload-temp-file",
          "generation:prepare-video-retalk-source"})
      out.emplace_back("handle_generation_channel", "handle_generation_channel", channel);
    for (const char* channel :
         {"memory:list", "memory:archived", "memory:history", "memory:search", "memory:recall", "memory:diagnostics",
          "memory:rebuild-index", "memory:maintenance-run", "memory:maintenance-status", "memory:add", "memory:update",
          "memory:archive", "memory:delete"})
      out.emplace_back("handle_workspace_data_channel", "handle_memory_channel", channel);
    for (const char* channel :
         {"work:get", "work:list", "work:ready", "work:update", "archives:list", "archives:create", "archives:update",
          "archives:delete", "archives:samples:list", "archives:samples:create", "archives:samples:update",
          "archives:samples:delete", "youtube:save-note"})
      out.emplace_back("handle_workspace_data_channel", "handle_workspace_data_channel", channel);
    for (const char* channel :
         {"manuscripts:list", "manuscripts:read", "manuscripts:save", "manuscripts:move", "manuscripts:delete",
          "manuscripts:rename", "manuscripts:create-file", "manuscripts:create-folder",
          "manuscripts:get-write-proposal", "manuscripts:upgrade-to-package", "manuscripts:accept-write-proposal",
          "manuscripts:reject-write-proposal"})
      out.emplace_back("handle_manuscripts_channel", "handle_manuscripts_tree_channel", channel);
    for (const char* channel : {"manuscripts:get-package-state", "manuscripts:get-package-script-state",
                                "manuscripts:update-package-script", "manuscripts:confirm-package-script"})
      out.emplace_back("handle_manuscripts_channel", "handle_manuscripts_package_channel", channel);
    for (const char* channel : {"manuscripts:get-post-bindings", "manuscripts:update-post-bindings",
                                "manuscripts:read-post-variant", "manuscripts:save-post-variant"})
      out.emplace_back("handle_manuscripts_channel", "handle_manuscripts_post_channel", channel);
    for (const char* channel : {"manuscripts:generate-richpost-page-plan", "manuscripts:apply-richpost-page-plan",
                                "manuscripts:render-richpost-pages", "manuscripts:pick-richpost-export-path",
                                "manuscripts:save-richpost-export-archive", "manuscripts:save-richpost-export-image",
                                "manuscripts:save-richpost-card-preview"})
      out.emplace_back("handle_manuscripts_channel", "handle_manuscripts_richpost_channel", channel);
    for (const char* channel : {"manuscripts:get-layout", "manuscripts:save-layout"})
      out.emplace_back("handle_manuscripts_channel", "handle_manuscripts_layout_channel", channel);
    for (const char* channel : {"sessions:get",
                                "sessions:list",
                                "sessions:fork",
                                "sessions:resume",
                                "chat:get-sessions",
                                "chat:get-messages",
                                "wander:get-random",
                                "wander:brainstorm",
                                "chat:create-session",
                                "chat:rename-session",
                                "chat:delete-session",
                                "chat:clear-messages",
                                "wander:list-history",
                                "chat:compact-context",
                                "chat:pick-attachment",
                                "chat:archive-session",
                                "chat:transcribe-audio",
                                "wander:delete-history",
                                "chat:get-context-usage",
                                "chat:unarchive-session",
                                "sessions:get-transcript",
                                "wander:get-guided-items",
                                "chat:bind-editor-session",
                                "chat:discard-attachments",
                                "sessions:get-tool-results",
                                "chat:list-context-sessions",
                                "chat:getOrCreateFileSession",
                                "chat:create-context-session",
                                "chat:create-path-attachment",
                                "chat:create-video-thumbnail",
                                "chat:list-archived-sessions",
                                "chat:update-session-metadata",
                                "chat:create-inline-attachment",
                                "chat:getOrCreateContextSession",
                                "chat:create-diagnostics-session"})
      out.emplace_back("handle_chat_sessions_wander_channel", "handle_chat_sessions_wander_channel", channel);
    for (const char* channel :
         {"session-bridge:status", "session-bridge:list-sessions", "session-bridge:get-session",
          "session-bridge:create-session", "session-bridge:send-message", "session-bridge:list-permissions",
          "session-bridge:resolve-permission", "background-tasks:list", "background-tasks:get",
          "background-tasks:retry", "background-tasks:cancel", "background-tasks:archive"})
      out.emplace_back("handle_session_bridge_channel", "handle_session_bridge_channel", channel);
    for (const char* channel : {"torvane:runner-list-scheduled", "torvane:runner-list-long-cycle",
                                "torvane:runner-list-job-definitions", "torvane:runner-list-job-executions"})
      out.emplace_back("handle_torvane_channel", "handle_torvane_channel", channel);
    for (const char* channel : {"torvane:profile:get-bundle",
                                "torvane:profile:update-doc",
                                "torvane:profile:onboarding-status",
                                "torvane:profile:onboarding-turn",
                                "torvane:profile:save-initialization-progress",
                                "torvane:profile:complete-initialization",
                                "torvane:orchestration-plan",
                                "torvane:orchestration-registry",
                                "torvane:runner-status",
                                "torvane:runner-start",
                                "torvane:runner-stop",
                                "torvane:runner-set-config",
                                "torvane:runner-set-project",
                                "torvane:runner-run-now",
                                "torvane:runner-remove-scheduled",
                                "torvane:runner-set-scheduled-enabled",
                                "torvane:runner-remove-long-cycle",
                                "torvane:runner-set-long-cycle-enabled",
                                "torvane:runner-run-scheduled-now",
                                "torvane:runner-run-long-cycle-now",
                                "torvane:list-projects",
                                "torvane:task-preview",
                                "torvane:task-create",
                                "torvane:task-confirm",
                                "torvane:task-list",
                                "torvane:task-stats",
                                "torvane:task-cancel",
                                "torvane:task-update",
                                "torvane:runner-add-scheduled",
                                "torvane:runner-add-long-cycle"})
      out.emplace_back("handle_torvane_channel", "handle_torvane_channel", channel);
    for (const char* channel :
         {"torvane:project-section-update", "torvane:learning-candidate-update", "torvane:review-report-export",
          "torvane:publish-package-export", "torvane:xhs-package-export", "torvane:media-plan-export",
          "torvane:media-plan-render", "torvane:orchestration-create-run"})
      out.emplace_back("handle_torvane_channel", "handle_torvane_channel", channel);
    for (const char* channel :
         {"cli-runtime:detect", "cli-runtime:verify", "cli-runtime:inspect", "cli-runtime:install",
          "cli-runtime:execute", "cli-runtime:diagnose", "cli-runtime:discover", "cli-runtime:list-tools",
          "cli-runtime:get-execution", "cli-runtime:poll-execution", "cli-runtime:deny-escalation",
          "cli-runtime:cancel-execution", "cli-runtime:list-environments", "cli-runtime:create-environment",
          "cli-runtime:approve-escalation"})
      out.emplace_back("handle_cli_runtime_channel", "handle_cli_runtime_channel", channel);
    for (const char* channel : {"team-runtime:create-session",
                                "collab:sessions:create",
                                "team-runtime:get-session",
                                "collab:sessions:get",
                                "team-runtime:pause-session",
                                "team-runtime:resume-session",
                                "team-runtime:archive-session",
                                "team-runtime:set-session-coordinator",
                                "team-runtime:list-sessions",
                                "collab:sessions:list",
                                "team-runtime:add-member",
                                "collab:members:add",
                                "team-runtime:list-members",
                                "team-runtime:rename-member",
                                "team-runtime:shutdown-member",
                                "team-runtime:create-task",
                                "collab:tasks:create",
                                "team-runtime:update-task",
                                "collab:tasks:update",
                                "team-runtime:list-tasks",
                                "team-runtime:claim-task",
                                "team-runtime:start-task",
                                "team-runtime:complete-task",
                                "team-runtime:fail-task",
                                "team-runtime:cancel-task",
                                "team-runtime:wait-review-task",
                                "team-runtime:retry-task",
                                "team-runtime:pin-task-session",
                                "team-runtime:send-message",
                                "collab:mailbox:post",
                                "team-runtime:read-mailbox",
                                "team-runtime:list-messages",
                                "team-runtime:request-report",
                                "team-runtime:submit-report",
                                "collab:reports:submit",
                                "team-runtime:list-reports",
                                "team-runtime:create-review-docket",
                                "review:dockets:create",
                                "team-runtime:get-review-docket",
                                "review:dockets:get",
                                "team-runtime:list-review-dockets",
                                "review:dockets:list",
                                "team-runtime:review-docket-stats",
                                "review:dockets:stats",
                                "team-runtime:decide-review-docket",
                                "review:dockets:decide",
                                "team-runtime:skip-review-docket",
                                "review:dockets:skip",
                                "team-runtime:archive-review-docket",
                                "review:dockets:archive",
                                "team-runtime:guide-create",
                                "team-runtime:tick-reports",
                                "team-runtime:list-tools",
                                "team-runtime:execute-tool",
                                "team-runtime:execute-mcp-tool",
                                "team-runtime:mcp-contract",
                                "team-runtime:list-agent-backends",
                                "chat:get-runtime-state",
                                "runtime:resume",
                                "runtime:list-approvals",
                                "task-panel:list",
                                "runtime:get-trace",
                                "runtime:get-checkpoints",
                                "runtime:get-tool-results",
                                "runtime:fork-session",
                                "runtime:query"})
      out.emplace_back("handle_agent_runs_channel", "handle_team_runtime_channel", channel);
    for (const char* channel : {"agent-runs:list", "agent-runs:list-active", "agent-runs:get", "agent-runs:events",
                                "agent-runs:logs", "agent-runs:tail", "agent-runs:cancel"})
      out.emplace_back("handle_agent_runs_channel", "handle_agent_runs_channel", channel);
    for (const char* channel :
         {"tasks:list", "tasks:get", "tasks:trace", "tasks:patch", "tasks:create", "tasks:resume", "tasks:cancel"})
      out.emplace_back("handle_agent_runs_channel", "handle_tasks_channel", channel);
    return out;
  }();
  return list;
}

const ChannelFamily* family_named(std::string_view router) {
  for (const ChainRouter& r : channel_chain()) {
    for (const ChannelFamily* family : r.families) {
      if (family->router == router) return family;
    }
  }
  return nullptr;
}

TEST(ChannelRegistry, ListEqualsTheGoldenList) {
  std::vector<Listed> listed;
  for (const ChannelListing& entry : list_channels())
    listed.emplace_back(std::string(entry.router), std::string(entry.family), std::string(entry.channel));
  EXPECT_EQ(listed, golden_channels());
}

TEST(ChannelRegistry, NoNameInTwoFamiliesAndEveryNameFollowsItsFamilyRules) {
  std::map<std::string, std::string> owner;
  for (const ChannelListing& entry : list_channels()) {
    auto [it, fresh] = owner.emplace(std::string(entry.channel), std::string(entry.family));
    EXPECT_TRUE(fresh) << entry.channel << " is in " << it->second << " and " << entry.family;
    const ChannelFamily* family = family_named(entry.family);
    ASSERT_NE(family, nullptr) << entry.family;
    EXPECT_TRUE(family_admits(*family, entry.channel)) << entry.channel << " breaks the rules of " << entry.family;
    // The chat turn channels belong to the chat handler, which no router is.
    EXPECT_FALSE(is_chat_turn_channel(entry.channel)) << entry.channel;
  }
}

// The router skips a family whose rules do not admit a name, so the bodies
// for outside callers must follow the rules as the window's do.
TEST(ChannelRegistry, EveryOutsideNameFollowsItsFamilyRules) {
  size_t seen = 0;
  for (const ChainRouter& router : channel_chain()) {
    for (const ChannelFamily* family : router.families) {
      for (const ChannelEntry& entry : family->outside_channels) {
        ++seen;
        EXPECT_TRUE(family_admits(*family, entry.name)) << entry.name << " breaks the rules of " << family->router;
      }
    }
  }
  EXPECT_GT(seen, 0u);
}

// A listed name goes straight to the family the chain's walk reaches first.
TEST(ChannelRegistry, ListedNamesGoToTheFamilyThatListsThem) {
  for (const ChannelListing& entry : list_channels()) {
    const ChannelFamily* family = listed_channel_family(entry.channel);
    ASSERT_NE(family, nullptr) << entry.channel;
    EXPECT_EQ(family->router, entry.family) << entry.channel;
  }
  for (const char* name : {"mcp:no-such", "manuscripts:no-such", "", "mcp:call ", "MCP:call"})
    EXPECT_EQ(listed_channel_family(name), nullptr) << name;
}

TEST(ChannelRegistry, TheChainHasTwentySevenRoutersAndEveryFamilyOnce) {
  const std::vector<std::string> routers = {"handle_app_channel",
                                            "handle_audio_channel",
                                            "handle_voice_channel",
                                            "handle_official_account_channel",
                                            "handle_wechat_official_channel",
                                            "plugins_channel_router",
                                            "handle_spaces_channel",
                                            "handle_embedding_channel",
                                            "handle_brand_workspace_channel",
                                            "handle_subjects_channel",
                                            "handle_file_channel",
                                            "handle_assistant_daemon_channel",
                                            "handle_accounts_channel",
                                            "handle_advisors_channel",
                                            "handle_library_channel",
                                            "handle_mcp_channel",
                                            "handle_skills_ai_channel",
                                            "handle_llm_readiness_channel",
                                            "handle_generate_channel",
                                            "handle_generation_channel",
                                            "handle_workspace_data_channel",
                                            "handle_manuscripts_channel",
                                            "handle_chat_sessions_wander_channel",
                                            "handle_session_bridge_channel",
                                            "handle_torvane_channel",
                                            "handle_cli_runtime_channel",
                                            "handle_agent_runs_channel"};
  std::vector<std::string> chain;
  std::multiset<const ChannelFamily*> wired;
  for (const ChainRouter& router : channel_chain()) {
    chain.emplace_back(router.name);
    for (const ChannelFamily* family : router.families) wired.insert(family);
  }
  EXPECT_EQ(chain, routers);
  // A family defined but left out of the chain (or wired twice) is noticed.
  for (const ChannelFamily* family : {&kAppFamily,
                                      &kAudioFamily,
                                      &kVoiceFamily,
                                      &kOfficialAccountFamily,
                                      &kWechatOfficialFamily,
                                      &kPluginsFamily,
                                      &kSpacesFamily,
                                      &kEmbeddingFamily,
                                      &kBrandWorkspaceFamily,
                                      &kSubjectsFamily,
                                      &kFileFamily,
                                      &kAssistantDaemonFamily,
                                      &kAccountsFamily,
                                      &kAdvisorsFamily,
                                      &kLibraryFamily,
                                      &kMcpFamily,
                                      &kSkillsAiFamily,
                                      &kLlmReadinessFamily,
                                      &kGenerateFamily,
                                      &kGenerationFamily,
                                      &kMemoryFamily,
                                      &kWorkspaceDataFamily,
                                      &kManuscriptsFamily,
                                      &kManuscriptsPackageFamily,
                                      &kManuscriptsPostFamily,
                                      &kManuscriptsRichpostFamily,
                                      &kManuscriptsLayoutFamily,
                                      &kChatSessionsWanderFamily,
                                      &kSessionBridgeFamily,
                                      &kTorvaneFamily,
                                      &kCliRuntimeFamily,
                                      &kTeamRuntimeFamily,
                                      &kAgentRunsFamily,
                                      &kTasksFamily}) {
    EXPECT_EQ(wired.count(family), 1u) << family->router;
  }
  EXPECT_EQ(wired.size(), 34u);
}

TEST(ChannelRegistry, NameRulesTellPrefixesFromWholeNames) {
  struct Case {
    const ChannelFamily* family;
    const char* channel;
    bool admitted;
  };
  for (const Case& c : std::vector<Case>{
           {&kVoiceFamily, "voice:list", true},
           {&kVoiceFamily, "assets:bind-voice", true},
           {&kVoiceFamily, "assets:bind-voice2", false},
           {&kVoiceFamily, "voice", false},
           {&kMcpFamily, "tools:hooks:list", true},
           {&kMcpFamily, "tools:other", false},
           {&kTeamRuntimeFamily, "chat:get-runtime-state", true},
           {&kTeamRuntimeFamily, "chat:get-runtime-stat", false},
           {&kAppFamily, "App:get-version", false},
       }) {
    EXPECT_EQ(family_admits(*c.family, c.channel), c.admitted) << c.family->router << " " << c.channel;
  }
}

class ChainRouters : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = make_app_state(env_.app_data() / "zarvo-state.json", std::make_unique<AppStore>(), env_.home());
  }
  testing::TempEnv env_;
  testing::ScopedRecordingSink sink_;
  std::unique_ptr<AppState> state_;
};

// One router of the chain answers exactly as it does inside the dispatcher.
TEST_F(ChainRouters, OneRouterIsAskedAsTheDispatcherAsksIt) {
  auto readiness = ask_chain_router("handle_llm_readiness_channel", *state_, "llm-readiness:get-state", nullptr);
  EXPECT_TRUE(std::holds_alternative<ChannelDone>(readiness));
  auto foreign = ask_chain_router("handle_workspace_data_channel", *state_, "app:get-version", nullptr);
  EXPECT_TRUE(std::holds_alternative<ChannelNotHandled>(foreign));
  auto refused = ask_chain_router("handle_manuscripts_channel", *state_, "manuscripts:nope", nullptr);
  ASSERT_TRUE(std::holds_alternative<ChannelFailed>(refused));
  EXPECT_EQ(std::get<ChannelFailed>(refused).message, "Zarvo host does not recognize channel `manuscripts:nope`.");
  auto tasks = ask_chain_router("handle_agent_runs_channel", *state_, "tasks:list", nullptr);
  EXPECT_TRUE(std::holds_alternative<ChannelDone>(tasks));
  auto other_task = ask_chain_router("handle_agent_runs_channel", *state_, "tasks:nope", nullptr);
  EXPECT_TRUE(std::holds_alternative<ChannelNotHandled>(other_task));
}

}  // namespace
}  // namespace zarvo
