// "official:models:list", answering "not available" until it is built.
#include "commands/official/models/official_models_channel.h"

namespace zarvo {

Result<Json> official_models_list(AppState&, const Json&, std::optional<uint64_t>) {
  return Error{"official models not available"};
}

ChannelOutcome handle_official_models_channel(AppState& state, std::string_view channel, const Json& payload,
                                              std::optional<uint64_t> expected_generation) {
  if (channel != "official:models:list") return channel_not_handled();
  return channel_outcome_of(official_models_list(state, payload, expected_generation));
}

}  // namespace zarvo
