// "llm-readiness:get-state" and "llm-readiness:refresh": both evaluate the
// chat route's readiness afresh and announce it with
// "llm-readiness:state-changed".
#include <array>

#include "ai_model_manager/readiness.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "events/event_sink.h"

namespace zarvo {

namespace {

// The payload is not read; "get-state" is the same evaluation.
Result<Json> llm_readiness_refresh(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(Json value, current_llm_readiness(state));
  emit_event("llm-readiness:state-changed", value);
  return value;
}

constexpr auto kNameRules = std::to_array<std::string_view>({"llm-readiness:get-state", "llm-readiness:refresh"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"llm-readiness:get-state", llm_readiness_refresh},
    {"llm-readiness:refresh", llm_readiness_refresh},
});

}  // namespace

constinit const ChannelFamily kLlmReadinessFamily{"handle_llm_readiness_channel", kNameRules, kChannels};

}  // namespace zarvo
