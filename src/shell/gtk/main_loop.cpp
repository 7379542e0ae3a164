// Main-loop marshalling.
#include "shell/gtk/main_loop.h"

#include <future>

#include <glib.h>

namespace zarvo {

bool on_main_loop_thread() { return g_main_context_is_owner(g_main_context_default()); }

void post_to_main_loop(std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_main_loop(const std::function<void()>& fn) {
  if (on_main_loop_thread()) {
    fn();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  post_to_main_loop([&] {
    fn();
    done.set_value();
  });
  finished.wait();
}

}  // namespace zarvo
