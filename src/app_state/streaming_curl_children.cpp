// The registry of streaming curl children and the kill of a process group.
#include "app_state/streaming_curl_children.h"

#include <signal.h>

#include "app_state/app_state.h"

namespace zarvo {

std::shared_ptr<SharedCurlChild> make_shared_curl_child(pid_t pid) {
  return std::make_shared<SharedCurlChild>(broken_lock_text("streaming curl child"), CurlProcess{pid, false});
}

void kill_curl_process(CurlProcess& process) {
  if (process.reaped || process.pid <= 0) return;
  (void)::kill(-process.pid, SIGKILL);
}

void register_streaming_curl_child(const AppState& state, const std::string& session_id,
                                   std::shared_ptr<SharedCurlChild> child) {
  if (!state.streaming_curl_children) return;
  (void)state.streaming_curl_children->by_session.with(
      [&](auto& children) { children[session_id] = std::move(child); });
}

void unregister_streaming_curl_child(const AppState& state, const std::string& session_id,
                                     const std::shared_ptr<SharedCurlChild>& child) {
  if (!state.streaming_curl_children) return;
  (void)state.streaming_curl_children->by_session.with([&](auto& children) {
    auto it = children.find(session_id);
    if (it != children.end() && it->second == child) children.erase(it);
  });
}

void kill_streaming_curl_child(const AppState& state, const std::string& session_id) {
  if (!state.streaming_curl_children) return;
  (void)state.streaming_curl_children->by_session.with([&](auto& children) {
    auto it = children.find(session_id);
    if (it == children.end() || !it->second) return;
    (void)it->second->with([](CurlProcess& process) { kill_curl_process(process); });
  });
}

}  // namespace zarvo
