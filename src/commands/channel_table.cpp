// Routing inside one channel family.
#include "commands/channel_table.h"

#include <optional>

#include "app_state/store_change_count.h"
#include "commands/caller_rules.h"
#include "commands/saved_answers.h"
#include "core/local_program_work.h"
#include "file_refs/opened_files.h"

namespace zarvo {

namespace {

const ChannelEntry* find_entry(std::span<const ChannelEntry> table, std::string_view channel) {
  for (const ChannelEntry& entry : table) {
    if (entry.name == channel) return &entry;
  }
  return nullptr;
}

}  // namespace

bool family_admits(const ChannelFamily& family, std::string_view channel) {
  for (std::string_view rule : family.name_rules) {
    if (rule.ends_with(':') ? channel.starts_with(rule) : channel == rule) return true;
  }
  return false;
}

ChannelOutcome route_family(const ChannelFamily& family, AppState& state, std::string_view channel, const Json& payload,
                            ChannelCaller caller) {
  // Every name of the family's tables follows its rules: a name they do not
  // admit is passed on without a look through the tables (a channel asks
  // every family before its own).
  if (!family_admits(family, channel)) return channel_not_handled();
  const ChannelEntry* entry = nullptr;
  if (caller != ChannelCaller::Window) entry = find_entry(family.outside_channels, channel);
  if (!entry) entry = find_entry(family.channels, channel);
  if (!entry) return channel_not_handled();
  // One step for every caller, before the body runs.
  CallerVerdict verdict = judge_caller(state, channel, payload, caller);
  if (std::holds_alternative<CallerUnknown>(verdict)) return channel_not_handled();
  if (auto* refused = std::get_if<CallerRefused>(&verdict))
    return ChannelFailed{std::move(refused->text), refused->kind};
  // A change the body made reaches the disk before the answer does.
  const uint64_t changes_before = store_changes_on_this_thread();
  // A file another caller names is opened inside the workspace only, and
  // judged by what was opened.
  std::optional<OutsideCallerFiles> outside_files;
  if (caller != ChannelCaller::Window) outside_files.emplace(state);
  // A file the person picked is opened one part at a time: a link in the
  // workspace on its way is refused.
  std::optional<WindowCallerFiles> window_files;
  if (caller == ChannelCaller::Window) window_files.emplace(state);
  // What a local program asks for, and the turns it starts, run no looser
  // than it may.
  const LocalProgramWork local_program(caller == ChannelCaller::Outside);
  Result<Json> answer = entry->caller_body ? entry->caller_body(state, payload, caller) : entry->body(state, payload);
  const bool changed = store_changes_on_this_thread() != changes_before;
  return channel_outcome_of(answer_when_saved(state, channel, changed, std::move(answer)));
}

}  // namespace zarvo
