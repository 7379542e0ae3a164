// The chat page's events, derived from each runtime event: zero, one or two
// "chat:" events per runtime event. Wander sessions and events without a
// session never reach the chat view.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// The chat events for one runtime event, in sending order (name, payload).
std::vector<std::pair<std::string, Json>> chat_events_for_runtime_event(std::string_view event_type,
                                                                        const std::optional<std::string>& session_id,
                                                                        const Json& payload);

// Sends the chat events of one runtime event through the event sink.
void map_runtime_event_to_chat_events(std::string_view event_type, const std::optional<std::string>& session_id,
                                      const Json& payload);

}  // namespace zarvo
