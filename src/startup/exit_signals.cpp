// The ending signals turned into an orderly exit: the handler only writes
// the signal's number into a pipe; a thread reads it and ends the program.
#include "startup/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace zarvo {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_signal_pipe[2] = {-1, -1};
std::atomic<bool> g_ending{false};

extern "C" void on_ending_signal(int sig) {
  // The second one: at once, as the signal itself would.
  if (g_ending.exchange(true)) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  (void)!::write(g_signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void end_in_order_on_signals(std::function<void(int signal)> end) {
  if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
  std::thread([end = std::move(end)] {
    unsigned char byte = 0;
    while (true) {
      ssize_t n = ::read(g_signal_pipe[0], &byte, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    end(byte);
  }).detach();
  for (int sig : kEndingSignals) {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    (void)::sigaction(sig, &action, nullptr);
  }
}

}  // namespace zarvo
