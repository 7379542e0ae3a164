// Who may call which channel: the one table the dispatcher reads, in one
// step, before any family's body runs. A caller outside the window (the
// daemon's routes, the assistant's webhooks) may call only what the
// reviewed allow table names, each row with its reason; every other channel
// answers it "审批只能由用户在应用窗口中处理" and does nothing. Only the user decides: approving,
// confirming, deciding and switching on channels, and a settings save that
// names a key choosing confinement, approval, the daemon's address or
// switches, or what outside code is enabled, answer every caller but the
// window "审批只能由用户在应用窗口中处理" and change nothing. A few channels a
// person must drive (a path, a dialog, where an export goes) are refused to
// the agent's command tool alone with their own text, and the daemon's
// token channels and the keeping of a file chosen in a form do not exist for
// any caller but the window. Families keep
// no marks of their own: a channel joins a row here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app_state/app_state.h"
#include "commands/dispatch.h"

namespace zarvo {

inline constexpr std::string_view kUserOnlyText = "审批只能由用户在应用窗口中处理";

enum class CallerReach {
  // Every caller but the window is answered kUserOnlyText.
  UserOnly,
  // The agent's command tool is answered the row's own text; the others pass.
  NotForCommandTool,
  // To every caller but the window the channel does not exist.
  WindowOnly,
};

// Whether a row holds for this payload; a row without one holds for every
// payload. The test may read the store (what is switched on now).
using CallerRuleTest = bool (*)(const AppState& state, const Json& payload);

struct CallerRule {
  std::string_view channel;
  CallerReach reach;
  std::string_view text = {};  // NotForCommandTool only
  CallerRuleTest holds = nullptr;
};

std::span<const CallerRule> caller_rules();

// One row of what an outside caller may call: a channel, or a daemon route
// that stands for no channel ("POST /api/accounts/import-sessions"), and
// why a program on this machine needs it.
struct OutsideAllowance {
  std::string_view name;
  std::string_view reason;
};

std::span<const OutsideAllowance> outside_allowances();
// The row of a channel or route an outside caller may call; null for any
// other, which it is refused.
const OutsideAllowance* find_outside_allowance(std::string_view name);

// The row of a channel, null for a channel every caller may use.
const CallerRule* find_caller_rule(std::string_view channel);

// The settings keys a caller outside the window may save: which model each
// use runs on, and the sizes, counts and waits of a run. Nothing that says
// where prompts and credentials go or what the agent may reach.
bool outside_caller_may_set_setting_key(std::string_view key);

// The settings keys only the user changes: every known key outside callers
// may not save (the addresses, keys and providers, the transcription
// settings, the workspace folder, the sign-in and its cached records,
// confinement, the daemon, approvals, logging and diagnostics, where skills,
// plugins and MCP servers come from), and any key that names an address,
// a key, the command runtime, an approval or the daemon. Other unknown keys
// are no one's: the save refuses them for every caller.
bool user_decides_setting_key(std::string_view key);

struct CallerPasses {};
struct CallerRefused {
  std::string text;
  ErrorKind kind = ErrorKind::UserOnly;  // Refused for a row's own command-tool text
};
struct CallerUnknown {};
using CallerVerdict = std::variant<CallerPasses, CallerRefused, CallerUnknown>;

// The table's verdict on one call.
CallerVerdict judge_caller(const AppState& state, std::string_view channel, const Json& payload, ChannelCaller caller);

}  // namespace zarvo
