// The API-key channels, answering "not available" until they are built.
#include "commands/official/api_keys/api_keys_channel.h"

namespace zarvo {

namespace {

Error keys_not_available() { return Error{"official API keys not available"}; }

}  // namespace

Result<Json> official_api_keys_list(AppState&, const Json&, std::optional<uint64_t>) { return keys_not_available(); }
Result<Json> official_api_keys_create(AppState&, const Json&, std::optional<uint64_t>) { return keys_not_available(); }
Result<Json> official_api_keys_set_current(AppState&, const Json&, std::optional<uint64_t>) {
  return keys_not_available();
}

ChannelOutcome handle_api_keys_channel(AppState& state, std::string_view channel, const Json& payload,
                                       std::optional<uint64_t> expected_generation) {
  if (channel == "zarvo-auth:api-keys:list")
    return channel_outcome_of(official_api_keys_list(state, payload, expected_generation));
  if (channel == "zarvo-auth:api-keys:create")
    return channel_outcome_of(official_api_keys_create(state, payload, expected_generation));
  if (channel == "zarvo-auth:api-keys:set-current")
    return channel_outcome_of(official_api_keys_set_current(state, payload, expected_generation));
  return channel_not_handled();
}

}  // namespace zarvo
