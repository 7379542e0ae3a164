// The published application handle.
#include "startup/app_handle.h"

#include <atomic>

namespace zarvo {

namespace {
std::atomic<AppState*> g_app_handle{nullptr};
}  // namespace

void publish_app_handle(AppState* state) {
  AppState* expected = nullptr;
  g_app_handle.compare_exchange_strong(expected, state);
}

AppState* published_app_handle() { return g_app_handle.load(); }

}  // namespace zarvo
