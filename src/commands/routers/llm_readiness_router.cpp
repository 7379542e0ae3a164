// "llm-readiness:get-state" and "llm-readiness:refresh": both evaluate the
// chat route's readiness and announce it with "llm-readiness:state-changed".
#include <array>

#include "ai_model_manager/readiness.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "events/event_sink.h"

namespace zarvo {

namespace {

Result<Json> readiness_body(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(Json value, current_llm_readiness(state));
  emit_event("llm-readiness:state-changed", value);
  return value;
}

constexpr std::array<ChannelEntry, 2> kChannels{{
    {"llm-readiness:get-state", readiness_body},
    {"llm-readiness:refresh", readiness_body},
}};

}  // namespace

ChannelOutcome handle_llm_readiness_channel(AppState& state, std::string_view channel, const Json& payload) {
  return route_channel(kChannels, state, channel, payload);
}

}  // namespace zarvo
