#include "tools/app_cli/workflow_channels.h"

#include <array>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/chat_runtime_state.h"
#include "core/cancel_scope.h"
#include "core/installed_hook.h"
#include "core/task_boundary.h"
#include "json/json_prewritten.h"

namespace zarvo {

namespace {

// The channels the built namespaces and actions send; a namespace adds its
// own when it is built.
constexpr auto kChannels = std::to_array<std::string_view>({
    "ai:detect-protocol",
    "ai:roles:list",
    "ai:test-connection",
    "background-tasks:cancel",
    "background-tasks:get",
    "background-tasks:list",
    "chat:create-diagnostics-session",
    "chat:get-sessions",
    "cli-runtime:create-environment",
    "cli-runtime:deny-escalation",
    "cli-runtime:detect",
    "cli-runtime:diagnose",
    "cli-runtime:discover",
    "cli-runtime:execute",
    "cli-runtime:get-execution",
    "cli-runtime:inspect",
    "cli-runtime:install",
    "cli-runtime:list-environments",
    "cli-runtime:verify",
    "db:get-settings",
    "db:save-settings",
    "generation:get-job",
    "generation:list-jobs",
    "generation:submit-image",
    "generation:submit-video",
    "image-gen:generate",
    "knowledge:docs:list",
    "knowledge:list",
    "knowledge:list-youtube",
    "manuscripts:create-file",
    "manuscripts:delete",
    "manuscripts:get-layout",
    "manuscripts:list",
    "manuscripts:read",
    "manuscripts:save",
    "manuscripts:save-layout",
    "mcp:add",
    "mcp:call",
    "mcp:disable",
    "mcp:disconnect",
    "mcp:disconnect-all",
    "mcp:discover-local",
    "mcp:enable",
    "mcp:get",
    "mcp:import-local",
    "mcp:list",
    "mcp:list-resource-templates",
    "mcp:list-resources",
    "mcp:list-tools",
    "mcp:oauth-status",
    "mcp:remove",
    "mcp:save",
    "mcp:sessions",
    "mcp:test",
    "media:bind",
    "media:delete",
    "media:list",
    "media:update",
    "memory:add",
    "memory:archive",
    "memory:delete",
    "memory:diagnostics",
    "memory:list",
    "memory:rebuild-index",
    "memory:recall",
    "memory:search",
    "memory:update",
    "runtime:fork-session",
    "runtime:get-checkpoints",
    "runtime:get-tool-results",
    "runtime:get-trace",
    "runtime:query",
    "runtime:resume",
    "session-bridge:get-session",
    "session-bridge:list-sessions",
    "session-bridge:status",
    "skills:create",
    "skills:disable",
    "skills:install-from-repo",
    "skills:invoke",
    "skills:list",
    "skills:market-install",
    "skills:save",
    "skills:uninstall",
    "spaces:create",
    "spaces:delete",
    "spaces:list",
    "spaces:rename",
    "spaces:switch",
    "subjects:categories:create",
    "subjects:categories:delete",
    "subjects:categories:list",
    "subjects:categories:update",
    "subjects:create",
    "subjects:delete",
    "subjects:get",
    "subjects:list",
    "subjects:search",
    "subjects:update",
    "tasks:cancel",
    "tasks:create",
    "tasks:get",
    "tasks:list",
    "tasks:resume",
    "team-runtime:create-review-docket",
    "torvane:profile:get-bundle",
    "torvane:profile:update-doc",
    "torvane:runner-run-now",
    "torvane:runner-set-config",
    "torvane:runner-start",
    "torvane:runner-status",
    "torvane:runner-stop",
    "torvane:task-cancel",
    "torvane:task-confirm",
    "torvane:task-create",
    "torvane:task-list",
    "torvane:task-preview",
    "torvane:task-stats",
    "torvane:task-update",
    "video-gen:generate",
    "voice:bind-asset",
    "voice:clone",
    "voice:delete",
    "voice:get",
    "voice:list",
    "voice:speech",
    "work:get",
    "work:list",
    "work:ready",
    "work:update",
});

// A runtime query and a task's resume stay on the calling thread: their
// nesting level is the thread's own, and they are runs of their own, which
// "agent-runs:cancel" stops.
constexpr auto kWaitingChannels = std::to_array<std::string_view>({
    "cli-runtime:diagnose",
    "cli-runtime:execute",
    "cli-runtime:install",
    "cli-runtime:verify",
    "mcp:call",
    "mcp:list-resource-templates",
    "mcp:list-resources",
    "mcp:list-tools",
    "mcp:test",
    "skills:install-from-repo",
    "skills:market-install",
    "voice:clone",
    "voice:speech",
});

constexpr auto kAugmentedFamilies =
    std::to_array<std::string_view>({"voice:", "media:", "generation:", "image-gen:", "video-gen:"});

InstalledHook<std::shared_ptr<const WorkflowChannelChain>>& chain_slot() {
  // Never destroyed: a tool call finishing at exit may still ask for it.
  static auto* hook = new InstalledHook<std::shared_ptr<const WorkflowChannelChain>>();
  return *hook;
}

std::shared_ptr<const WorkflowChannelChain> installed_chain() { return chain_slot().current(); }

void set_absent(Json& payload, const char* key, const std::string& value) {
  if (!payload.contains(key)) payload[key] = value;
}

}  // namespace

void install_workflow_channel_chain(WorkflowChannelChain chain) {
  chain_slot().install(chain ? std::make_shared<const WorkflowChannelChain>(std::move(chain)) : nullptr);
}

std::span<const std::string_view> workflow_channel_names() { return kChannels; }

bool is_workflow_channel(std::string_view channel) {
  for (std::string_view name : kChannels)
    if (name == channel) return true;
  return false;
}

Json augment_workflow_payload(const InteractiveToolContext& ctx, std::string_view channel, Json payload) {
  if (!payload.is_object()) return payload;
  bool media = false;
  for (std::string_view family : kAugmentedFamilies) media = media || channel.starts_with(family);
  if (!media) return payload;
  if (ctx.session_id) {
    set_absent(payload, "sessionId", *ctx.session_id);
    set_absent(payload, "ownerSessionId", *ctx.session_id);
  }
  if (ctx.tool_call_id) set_absent(payload, "toolCallId", *ctx.tool_call_id);
  return payload;
}

bool workflow_turn_cancelled(const InteractiveToolContext& ctx) {
  return ctx.session_id && chat_runtime_status(ctx.state, *ctx.session_id);
}

std::span<const std::string_view> waiting_workflow_channel_names() { return kWaitingChannels; }

bool is_waiting_workflow_channel(std::string_view channel) {
  for (std::string_view name : kWaitingChannels)
    if (name == channel) return true;
  return false;
}

namespace {

using ChainAnswer = std::optional<Result<Json>>;

// The channel on a thread of its own, counted as the state's detached work
// (so the state outlives it), while the call looks for its turn's cancel.
// The thread owns its channel name, payload and chain, and sees the stop
// flag the calling thread sees.
std::optional<ChainAnswer> ask_until_cancelled(const InteractiveToolContext& ctx,
                                               std::shared_ptr<const WorkflowChannelChain> chain,
                                               std::string_view channel, Json payload) {
  auto promise = std::make_shared<std::promise<ChainAnswer>>();
  std::future<ChainAnswer> future = promise->get_future();
  std::thread([ticket = ctx.state.detached_work.enter(), promise, chain, &state = ctx.state,
               stop = current_cancel_flag(), name = std::string(channel), payload = std::move(payload)] {
    CancelScope scope(stop);
    try {
      promise->set_value((*chain)(state, name, payload));
    } catch (...) {
      promise->set_value(Result<Json>(Error{panic_text(std::current_exception())}));
    }
  }).detach();
  while (future.wait_for(kTurnCancelPoll) != std::future_status::ready)
    if (workflow_turn_cancelled(ctx)) return std::nullopt;
  return future.get();
}

}  // namespace

Result<Json> invoke_workflow_channel(const InteractiveToolContext& ctx, std::string_view channel, const Json& payload) {
  const std::string not_handled = "workflow channel not handled: " + std::string(channel);
  if (!is_workflow_channel(channel)) return Error{not_handled};
  auto chain = installed_chain();
  if (!chain) return Error{not_handled};
  Json sent = augment_workflow_payload(ctx, channel, payload);
  ChainAnswer answer;
  if (ctx.session_id && is_waiting_workflow_channel(channel)) {
    if (workflow_turn_cancelled(ctx)) return Error{kWorkflowTurnCancelledPrefix + std::string(channel)};
    std::optional<ChainAnswer> waited = ask_until_cancelled(ctx, chain, channel, std::move(sent));
    if (!waited) return Error{kWorkflowTurnCancelledPrefix + std::string(channel)};
    answer = std::move(*waited);
  } else {
    answer = (*chain)(ctx.state, channel, sent);
  }
  if (!answer) return Error{not_handled};
  if (!answer->ok()) return std::move(*answer);
  // The namespaces and the tool's envelope look inside answers: pre-written
  // parts (a task list's views) become trees again here.
  return json_with_prewritten_expanded(std::move(**answer));
}

}  // namespace zarvo
