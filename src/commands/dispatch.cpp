// The dispatcher's chain of family routers. The order is part of the
// contract: a channel is answered by the first router that takes it.
//
// Threads: a channel body runs on the thread of its caller, which for the
// window is a worker of the blocking pool (one hand-off per call, made by the
// window command). A body may block on the store lock and the other locks of
// AppState, on files, child processes and network requests; it must never
// wait for another job of the blocking pool (post it and return, or run it
// inline), and never for a task-pool job.
#include "commands/dispatch.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <unordered_map>
#include <vector>

#include "commands/caller_rules.h"
#include "commands/family_routers.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr auto kApp = std::to_array({&kAppFamily});
constexpr auto kAudio = std::to_array({&kAudioFamily});
constexpr auto kVoice = std::to_array({&kVoiceFamily});
constexpr auto kOfficialAccount = std::to_array({&kOfficialAccountFamily});
constexpr auto kWechatOfficial = std::to_array({&kWechatOfficialFamily});
constexpr auto kPlugins = std::to_array({&kPluginsFamily});
constexpr auto kSpaces = std::to_array({&kSpacesFamily});
constexpr auto kEmbedding = std::to_array({&kEmbeddingFamily});
constexpr auto kBrandWorkspace = std::to_array({&kBrandWorkspaceFamily});
constexpr auto kSubjects = std::to_array({&kSubjectsFamily});
constexpr auto kFile = std::to_array({&kFileFamily});
constexpr auto kAssistantDaemon = std::to_array({&kAssistantDaemonFamily});
constexpr auto kAccounts = std::to_array({&kAccountsFamily});
constexpr auto kAdvisors = std::to_array({&kAdvisorsFamily});
constexpr auto kLibrary = std::to_array({&kLibraryFamily});
constexpr auto kMcp = std::to_array({&kMcpFamily});
constexpr auto kSkillsAi = std::to_array({&kSkillsAiFamily});
constexpr auto kLlmReadiness = std::to_array({&kLlmReadinessFamily});
constexpr auto kGenerate = std::to_array({&kGenerateFamily});
constexpr auto kGeneration = std::to_array({&kGenerationFamily});
// Memory is asked before the workspace data router's own table.
constexpr auto kWorkspaceData = std::to_array({&kMemoryFamily, &kWorkspaceDataFamily});
constexpr auto kManuscripts = std::to_array({&kManuscriptsFamily, &kManuscriptsPackageFamily, &kManuscriptsPostFamily,
                                             &kManuscriptsRichpostFamily, &kManuscriptsLayoutFamily});
constexpr auto kChatSessionsWander = std::to_array({&kChatSessionsWanderFamily});
constexpr auto kSessionBridge = std::to_array({&kSessionBridgeFamily});
constexpr auto kTorvane = std::to_array({&kTorvaneFamily});
constexpr auto kCliRuntime = std::to_array({&kCliRuntimeFamily});
// The team runtime first, then the agent runs' own table; only the tasks
// family takes "tasks:" names.
constexpr auto kAgentRuns = std::to_array({&kTeamRuntimeFamily, &kAgentRunsFamily, &kTasksFamily});

// Router 1 also needs to know the caller; the chain hands it to every family.
constexpr auto kChain = std::to_array<ChainRouter>({
    {"handle_app_channel", kApp},
    {"handle_audio_channel", kAudio},
    {"handle_voice_channel", kVoice},
    {"handle_official_account_channel", kOfficialAccount},
    {"handle_wechat_official_channel", kWechatOfficial},
    {"plugins_channel_router", kPlugins},
    {"handle_spaces_channel", kSpaces},
    {"handle_embedding_channel", kEmbedding},
    {"handle_brand_workspace_channel", kBrandWorkspace},
    {"handle_subjects_channel", kSubjects},
    {"handle_file_channel", kFile},
    {"handle_assistant_daemon_channel", kAssistantDaemon},
    {"handle_accounts_channel", kAccounts},
    {"handle_advisors_channel", kAdvisors},
    {"handle_library_channel", kLibrary},
    {"handle_mcp_channel", kMcp},
    {"handle_skills_ai_channel", kSkillsAi},
    {"handle_llm_readiness_channel", kLlmReadiness},
    {"handle_generate_channel", kGenerate},
    {"handle_generation_channel", kGeneration},
    {"handle_workspace_data_channel", kWorkspaceData},
    // Every "manuscripts:" name ends here: one that no manuscripts table
    // takes fails as unknown and never reaches the routers after this one.
    {"handle_manuscripts_channel", kManuscripts, "manuscripts:"},
    {"handle_chat_sessions_wander_channel", kChatSessionsWander},
    {"handle_session_bridge_channel", kSessionBridge},
    {"handle_torvane_channel", kTorvane},
    {"handle_cli_runtime_channel", kCliRuntime},
    {"handle_agent_runs_channel", kAgentRuns},
});

ChannelOutcome ask_router(const ChainRouter& router, AppState& state, std::string_view channel, const Json& payload,
                          ChannelCaller caller) {
  for (const ChannelFamily* family : router.families) {
    ChannelOutcome outcome = route_family(*family, state, channel, payload, caller);
    if (channel_handled(outcome)) return outcome;
  }
  if (!router.refused_prefix.empty() && channel.starts_with(router.refused_prefix))
    return channel_failed(unknown_channel_text(channel));
  return channel_not_handled();
}

Result<Json> outcome_result(ChannelOutcome outcome) {
  if (auto* failed = std::get_if<ChannelFailed>(&outcome)) return Error{std::move(failed->message), failed->kind};
  return std::move(std::get<ChannelDone>(outcome).value);
}

}  // namespace

ChannelOutcome channel_outcome_of(Result<Json> result) {
  if (!result.ok()) return ChannelFailed{result.error(), result.error_kind()};
  return ChannelDone{std::move(result).value()};
}

bool channel_handled(const ChannelOutcome& outcome) { return !std::holds_alternative<ChannelNotHandled>(outcome); }

std::string unknown_channel_text(std::string_view channel) {
  std::string text = "Zarvo host does not recognize channel `";
  // A name of any length may arrive; the answer repeats its first 200 characters.
  text.append(text_cut_with_ellipsis(channel, 200));
  text += "`.";
  return text;
}

std::span<const ChainRouter> channel_chain() { return kChain; }

ChannelOutcome ask_chain_router(std::string_view router, AppState& state, std::string_view channel,
                                const Json& payload) {
  for (const ChainRouter& candidate : kChain) {
    if (candidate.name == router) return ask_router(candidate, state, channel, payload, ChannelCaller::Window);
  }
  assert(!"no router of the chain has this name");
  return channel_not_handled();
}

ChannelOutcome ask_chain_router_families(std::string_view router, AppState& state, std::string_view channel,
                                         const Json& payload, ChannelCaller caller) {
  for (const ChainRouter& candidate : kChain) {
    if (candidate.name != router) continue;
    for (const ChannelFamily* family : candidate.families) {
      ChannelOutcome outcome = route_family(*family, state, channel, payload, caller);
      if (channel_handled(outcome)) return outcome;
    }
    return channel_not_handled();
  }
  assert(!"no router of the chain has this name");
  return channel_not_handled();
}

std::vector<ChannelListing> list_channels() {
  std::vector<ChannelListing> listing;
  for (const ChainRouter& router : kChain) {
    for (const ChannelFamily* family : router.families) {
      for (const ChannelEntry& entry : family->channels) listing.push_back({router.name, family->router, entry.name});
    }
  }
  return listing;
}

namespace {

// Each listed name with the first family that lists it, made once from the
// chain: a router before that family neither lists the name (so its
// families pass it on) nor refuses it.
std::unordered_map<std::string_view, const ChannelFamily*> make_listed_families() {
  std::unordered_map<std::string_view, const ChannelFamily*> listed;
  std::vector<std::string_view> refused;
  auto refused_before = [&](std::string_view name) {
    return std::any_of(refused.begin(), refused.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
  };
  for (const ChainRouter& router : kChain) {
    for (const ChannelFamily* family : router.families) {
      for (auto table : {family->outside_channels, family->channels}) {
        for (const ChannelEntry& entry : table) {
          if (!refused_before(entry.name)) listed.emplace(entry.name, family);
        }
      }
    }
    if (!router.refused_prefix.empty()) refused.push_back(router.refused_prefix);
  }
  return listed;
}

}  // namespace

const ChannelFamily* listed_channel_family(std::string_view channel) {
  static const auto* listed = new std::unordered_map<std::string_view, const ChannelFamily*>(make_listed_families());
  auto it = listed->find(channel);
  return it == listed->end() ? nullptr : it->second;
}

Result<Json> dispatch_ipc_channel(AppState& state, std::string_view channel, const Json& payload,
                                  ChannelCaller caller) {
  // A listed name goes straight to its family; should that family pass it
  // on (a window-only channel asked by another caller), the whole chain is
  // asked as for any other name.
  if (const ChannelFamily* family = listed_channel_family(channel)) {
    ChannelOutcome outcome = route_family(*family, state, channel, payload, caller);
    if (channel_handled(outcome)) return outcome_result(std::move(outcome));
  }
  for (const ChainRouter& router : kChain) {
    ChannelOutcome outcome = ask_router(router, state, channel, payload, caller);
    if (channel_handled(outcome)) return outcome_result(std::move(outcome));
  }
  // A user-only name no family owns (a chat turn's tool confirmation) still
  // answers the caller table's text; a name nobody owns is unknown to all.
  if (find_caller_rule(channel)) {
    CallerVerdict unowned = judge_caller(state, channel, payload, caller);
    if (auto* refused = std::get_if<CallerRefused>(&unowned)) return Error{std::move(refused->text), refused->kind};
  }
  return Error{unknown_channel_text(channel)};
}

Result<Json> dispatch_ipc_channel(AppState& state, std::string_view channel, const Json& payload) {
  return dispatch_ipc_channel(state, channel, payload, ChannelCaller::Window);
}

}  // namespace zarvo
