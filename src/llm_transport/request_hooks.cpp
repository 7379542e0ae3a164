// Defaults of the request hooks.
#include "llm_transport/request_hooks.h"

#include <thread>

#include "helpers/time_ids.h"

namespace zarvo {

Result<std::optional<std::string>> hooks_on_401(const OpenAiRequestHooks& hooks, const std::string& url,
                                                const std::optional<std::string>& key, std::string_view label) {
  if (hooks.on_401) return hooks.on_401(url, key, label);
  return answer_http_401(url, key, label);
}

void hooks_sleep(const OpenAiRequestHooks& hooks, std::chrono::milliseconds delay) {
  if (hooks.sleep) return hooks.sleep(delay);
  std::this_thread::sleep_for(delay);
}

int64_t retry_jitter(int64_t modulus) {
  int64_t now = now_millis();
  return now < 0 ? 0 : now % modulus;
}

}  // namespace zarvo
