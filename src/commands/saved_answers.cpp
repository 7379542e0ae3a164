// The channels answered before their change is on the disk, and the wait of
// every other channel that changed the store.
#include "commands/saved_answers.h"

#include <algorithm>
#include <array>

#include "app_state/store_save.h"

namespace zarvo {

namespace {

constexpr auto kAnsweredBeforeSaved = std::to_array<AnswerBeforeSaved>({
    {"app:get-version", "placeholder"},
});

}  // namespace

std::span<const AnswerBeforeSaved> channels_answered_before_saved() { return kAnsweredBeforeSaved; }

bool answers_before_saved(std::string_view channel) {
  return std::any_of(kAnsweredBeforeSaved.begin(), kAnsweredBeforeSaved.end(),
                     [&](const AnswerBeforeSaved& entry) { return entry.channel == channel; });
}

Result<Json> answer_when_saved(AppState& state, std::string_view channel, bool changed, Result<Json> answer) {
  if (!changed || answers_before_saved(channel)) return answer;
  return answer_once_saved(state, std::move(answer));
}

}  // namespace zarvo
