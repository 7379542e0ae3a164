// Clock readings and ids.
#include "helpers/time_ids.h"

#include <atomic>
#include <chrono>

namespace zarvo {

int64_t now_millis() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}

std::string now_millis_text() { return std::to_string(now_millis()); }

std::string make_id(std::string_view prefix) {
  static std::atomic<int64_t> last{0};
  int64_t now = now_millis();
  int64_t prev = last.load();
  int64_t next;
  do {
    next = now > prev ? now : prev + 1;
  } while (!last.compare_exchange_weak(prev, next));
  return std::string(prefix) + "-" + std::to_string(next);
}

}  // namespace zarvo
