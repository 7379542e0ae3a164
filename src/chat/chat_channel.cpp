// The chat command handler. The chat turn itself is not part of this build
// yet, so its channels answer that plainly.
#include "chat/chat_channel.h"

#include <array>
#include <string>

namespace zarvo {

bool is_chat_turn_channel(std::string_view channel) {
  static constexpr std::array<std::string_view, 7> kChannels{"chat:send-message", "ai:start-chat", "chat:cancel",
                                                             "ai:cancel",         "chat:confirm-tool",
                                                             "ai:confirm-tool",   "debug:ui-log"};
  for (std::string_view name : kChannels) {
    if (name == channel) return true;
  }
  return false;
}

Status handle_chat_channel(AppState&, std::string_view channel, const Json&) {
  if (!is_chat_turn_channel(channel)) return ok_status();
  return Error{"chat is not available in this build: " + std::string(channel)};
}

}  // namespace zarvo
