// The process-wide 401 handler slot.
#include "http_utils/http_401_handler.h"

#include <mutex>

namespace zarvo {

namespace {

struct HandlerSlot {
  std::mutex mutex;
  Http401Handler handler;
};

HandlerSlot& handler_slot() {
  static auto* slot = new HandlerSlot();  // lives for the whole process
  return *slot;
}

thread_local int handoff_pauses = 0;

}  // namespace

void pause_http_401_handoff_on_thread() { ++handoff_pauses; }

void resume_http_401_handoff_on_thread() {
  if (handoff_pauses > 0) --handoff_pauses;
}

bool http_401_handoff_paused_on_thread() { return handoff_pauses > 0; }

void install_http_401_handler(Http401Handler handler) {
  HandlerSlot& slot = handler_slot();
  std::lock_guard lock(slot.mutex);
  slot.handler = std::move(handler);
}

Result<std::optional<std::string>> answer_http_401(const std::string& url, const std::optional<std::string>& bearer_key,
                                                   std::string_view label) {
  if (http_401_handoff_paused_on_thread()) return std::optional<std::string>();
  Http401Handler handler;
  {
    HandlerSlot& slot = handler_slot();
    std::lock_guard lock(slot.mutex);
    handler = slot.handler;
  }
  // Called outside the lock: the official refresh makes its own requests.
  if (!handler) return std::optional<std::string>();
  return handler(url, bearer_key, label);
}

}  // namespace zarvo
