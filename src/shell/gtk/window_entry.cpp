// The window module's entry: builds the shell context around the embedded
// front end, then runs the window shell.
#include <pthread.h>

#include <cstring>
#include <iostream>

#include "shell/gtk/window_shell.h"
#include "shell/window_module.h"

namespace zarvo {

namespace {

// The shell context is built on a thread of its own with an 8 MiB stack.
bool build_shell_context(ShellContext& out) {
  struct Job {
    ShellContext* out;
  } job{&out};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        *j->out = generated_shell_context(embedded_front_end_assets());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(rc) << std::endl;
    return false;
  }
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace

}  // namespace zarvo

extern "C" __attribute__((visibility("default"))) int zarvo_window_main(const zarvo::AppStateWait& state,
                                                                        const zarvo::WindowShellOptions& options) {
  static_assert(std::is_same_v<decltype(&zarvo_window_main), zarvo::WindowModuleEntry>);
  zarvo::ShellContext context;
  if (!zarvo::build_shell_context(context)) return 101;
  return zarvo::run_window_shell(state, std::move(context), options);
}
