// Running work on the GTK main loop. GTK is single-threaded: a worker hands
// its call to the loop and waits; the main thread itself runs it directly.
#pragma once

#include <functional>

namespace zarvo {

// Names the calling thread the one that runs the main loop (the window's
// start does, before anything is posted).
void claim_main_loop_thread();
bool on_main_loop_thread();
// Runs fn on the main loop and waits for it (directly when already there).
void run_on_main_loop(const std::function<void()>& fn);
// Queues fn on the main loop without waiting; from another thread than the
// loop's it never runs on the calling thread.
void post_to_main_loop(std::function<void()> fn);

}  // namespace zarvo
