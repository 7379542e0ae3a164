// Main-loop marshalling.
#include "shell/gtk/main_loop.h"

#include <atomic>
#include <future>
#include <thread>

#include <glib.h>

namespace zarvo {

namespace {

std::atomic<std::thread::id>& loop_thread() {
  static std::atomic<std::thread::id> id{};
  return id;
}

gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void claim_main_loop_thread() { loop_thread().store(std::this_thread::get_id()); }

bool on_main_loop_thread() { return g_main_context_is_owner(g_main_context_default()); }

void post_to_main_loop(std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  if (std::this_thread::get_id() == loop_thread().load()) {
    g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, run_job, job, delete_job);
    return;
  }
  // From any other thread the job always waits for the loop: invoking it
  // would run it right here whenever the loop is between two iterations or
  // not running yet (or any more), and GTK and WebKit belong to the loop's
  // thread alone.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_job, job, delete_job);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void run_on_main_loop(const std::function<void()>& fn) {
  if (on_main_loop_thread() || std::this_thread::get_id() == loop_thread().load()) {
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
