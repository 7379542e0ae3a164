// The fixed lists behind the choice of direct Operate actions.
#include "tools/families/direct_action_lists.h"

#include <algorithm>
#include <array>
#include <utility>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

struct ModeFamilies {
  std::string_view mode;
  std::span<const std::string_view> families;
};

constexpr std::array<std::string_view, 10> kTorvaneFamilies = {"memory", "torvane.profile", "image", "video_analysis",
                                                               "voice",  "torvane.task",    "video", "manuscripts",
                                                               "assets", "skills"};
constexpr std::array<std::string_view, 3> kKnowledgeFamilies = {"assets", "memory", "skills"};
constexpr std::array<std::string_view, 5> kMaintenanceFamilies = {"runtime", "runtime.tasks", "torvane.task",
                                                                  "cli_runtime.execution", "settings"};
constexpr std::array<std::string_view, 6> kImageFamilies = {"image",  "generation.job", "video_analysis",
                                                            "assets", "skills",         "voice"};
constexpr std::array<std::string_view, 4> kVideoFamilies = {"video", "generation.job", "assets", "skills"};
constexpr std::array<std::string_view, 7> kDefaultFamilies = {"assets",      "memory",         "skills", "image",
                                                              "manuscripts", "video_analysis", "voice"};

constexpr std::array<ModeFamilies, 8> kModeFamilies = {{
    {"torvane", kTorvaneFamilies},
    {"knowledge", kKnowledgeFamilies},
    {"diagnostics", kMaintenanceFamilies},
    {"background-maintenance", kMaintenanceFamilies},
    {"image-generation", kImageFamilies},
    {"image_generation", kImageFamilies},
    {"video-generation", kVideoFamilies},
    {"video_generation", kVideoFamilies},
}};

struct IntentChoice {
  std::string_view intent;
  std::string_view family;
  std::string_view first_action;  // empty: the intent picks no action
};

constexpr std::array<IntentChoice, 15> kIntents = {{
    {"tts", "voice", "voice.speech"},
    {"voice", "voice", "voice.speech"},
    {"speech", "voice", "voice.speech"},
    {"image", "image", "image.generate"},
    {"cover", "image", "image.generate"},
    {"image-generation", "image", "image.generate"},
    {"video", "video", "video.generate"},
    {"video-generation", "video", "video.generate"},
    {"search", "assets", ""},
    {"knowledge", "assets", ""},
    {"torvane-task", "torvane.task", ""},
    {"scheduled-task", "torvane.task", ""},
    {"video_analyze", "video_analysis", "video.analyze"},
    {"video-analyze", "video_analysis", "video.analyze"},
    {"video-analysis", "video_analysis", "video.analyze"},
}};

constexpr std::array<std::string_view, 9> kCommandLineIntents = {"cli",         "shell",        "host-cli",
                                                                 "host_cli",    "terminal",     "cli-runtime",
                                                                 "cli_runtime", "computer-cli", "computer_cli"};

constexpr std::array<std::string_view, 32> kCoreActions = {"web.fetch",
                                                           "session.resources.list",
                                                           "session.resources.get",
                                                           "memory.list",
                                                           "memory.search",
                                                           "memory.recall",
                                                           "memory.diagnostics",
                                                           "torvane.profile.bundle",
                                                           "torvane.profile.read",
                                                           "torvane.task.preview",
                                                           "torvane.task.list",
                                                           "torvane.task.stats",
                                                           "manuscripts.list",
                                                           "assets.search",
                                                           "assets.get",
                                                           "assets.categories.list",
                                                           "generation.job.list",
                                                           "generation.job.get",
                                                           "assets.categories.create",
                                                           "assets.create",
                                                           "assets.update",
                                                           "voice.speech",
                                                           "voice.list",
                                                           "voice.get",
                                                           "approval.request",
                                                           "skills.list",
                                                           "skills.invoke",
                                                           "image.generate",
                                                           "video.generate",
                                                           "video.analyze",
                                                           "media.edit",
                                                           "media.transcribe"};

constexpr std::array<std::string_view, 15> kPriorityActions = {"web.fetch",
                                                               "video.analyze",
                                                               "media.edit",
                                                               "media.transcribe",
                                                               "image.generate",
                                                               "skills.invoke",
                                                               "skills.installFromRepo",
                                                               "skills.uninstall",
                                                               "cli_runtime.execution.get",
                                                               "mcp.list",
                                                               "mcp.discoverLocal",
                                                               "mcp.add",
                                                               "mcp.get",
                                                               "mcp.remove",
                                                               "mcp.listTools"};

constexpr std::array<std::string_view, 5> kVideoDirectorActions = {"assets.get", "assets.search", "voice.speech",
                                                                   "image.generate", "video.generate"};

constexpr std::array<std::string_view, 2> kAssetLookupActions = {"assets.get", "assets.search"};

const IntentChoice* find_intent(std::string_view task_intent) {
  const std::string key = text_ascii_lower(trim_view(task_intent));
  for (const IntentChoice& choice : kIntents)
    if (choice.intent == key) return &choice;
  return nullptr;
}

}  // namespace

std::vector<std::string> action_families_for_mode(const std::string& runtime_mode,
                                                  const std::optional<std::string>& task_intent) {
  const std::string_view mode = trim_view(runtime_mode);
  std::span<const std::string_view> table = kDefaultFamilies;
  for (const ModeFamilies& row : kModeFamilies)
    if (row.mode == mode) table = row.families;
  std::vector<std::string> families(table.begin(), table.end());
  if (!task_intent) return families;
  const IntentChoice* choice = find_intent(*task_intent);
  if (choice == nullptr) return families;
  // The intent's family goes first, even when the mode does not list it.
  auto at = std::find(families.begin(), families.end(), choice->family);
  if (at != families.end()) families.erase(at);
  families.insert(families.begin(), std::string(choice->family));
  return families;
}

std::optional<std::string_view> intent_first_action(std::string_view task_intent) {
  const IntentChoice* choice = find_intent(task_intent);
  if (choice == nullptr || choice->first_action.empty()) return std::nullopt;
  return choice->first_action;
}

bool is_command_line_intent(std::string_view trimmed_intent) {
  return std::find(kCommandLineIntents.begin(), kCommandLineIntents.end(), trimmed_intent) != kCommandLineIntents.end();
}

std::span<const std::string_view> core_direct_actions() { return kCoreActions; }
std::span<const std::string_view> priority_direct_actions() { return kPriorityActions; }
std::span<const std::string_view> video_director_actions() { return kVideoDirectorActions; }
std::span<const std::string_view> asset_lookup_actions() { return kAssetLookupActions; }

}  // namespace zarvo
