// The official refresh's in-flight flag, read from the application state.
#include "auth/official_refresh_status.h"

#include <thread>

namespace zarvo {

bool official_refresh_inflight(const AppState& state) { return state.official_refresh_running.load(); }

bool wait_for_official_refresh(const AppState& state, std::chrono::milliseconds limit,
                               const std::function<bool()>& stop) {
  constexpr std::chrono::milliseconds kLook{20};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (official_refresh_inflight(state)) {
    if (stop && stop()) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLook);
  }
  return true;
}

}  // namespace zarvo
