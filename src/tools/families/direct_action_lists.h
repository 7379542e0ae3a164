// The fixed lists that choose a session's direct Operate actions: the action
// families of each mode, what a task intent moves forward or picks first,
// and the core, priority, video-director and asset lookup actions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// The mode's action families (mode in the policy's normal form, trimmed,
// compared exactly), the intent's family moved to the front.
std::vector<std::string> action_families_for_mode(const std::string& runtime_mode,
                                                  const std::optional<std::string>& task_intent);

// The action an intent (trimmed, ASCII-lowered) asks for first, if any.
std::optional<std::string_view> intent_first_action(std::string_view task_intent);

// Whether a trimmed intent asks for the command-line priority actions.
bool is_command_line_intent(std::string_view trimmed_intent);

// The 32 actions offered first when the families are the mode's own.
std::span<const std::string_view> core_direct_actions();
// The 15 actions a chat, knowledge or torvane turn (or a command-line intent)
// always tries to show.
std::span<const std::string_view> priority_direct_actions();
// The 5 actions a session with the video-director skill needs at hand.
std::span<const std::string_view> video_director_actions();
// The 2 actions that read assets a message refers to.
std::span<const std::string_view> asset_lookup_actions();

}  // namespace zarvo
