// When a channel answers: a channel whose body changed the store answers
// once the change is on the disk (`answer_once_saved`), so what a person or
// a caller asked to be stored survives a kill after the answer. The few that
// only bring derived state up to date (a listing that refreshes what it
// lists, a cache, a log) answer at once; they are listed here, each with why.
#pragma once

#include <span>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AnswerBeforeSaved {
  std::string_view channel;
  // Why what the channel changes may be lost to a kill after its answer.
  std::string_view reason;
};

// The channels that answer while their change may still be in memory.
std::span<const AnswerBeforeSaved> channels_answered_before_saved();

bool answers_before_saved(std::string_view channel);

// `answer` as the channel gives it: held until the store's changes are on the
// disk when `changed` (the body changed the store) and the channel is not
// one of those answered before.
Result<Json> answer_when_saved(AppState& state, std::string_view channel, bool changed, Result<Json> answer);

}  // namespace zarvo
