// While one lives no file of the process grows: a write past a file's end
// fails with EFBIG (SIGXFSZ ignored), as on a full disk. Pipes and sockets
// are not files: the test's output and loopback servers go on. Given
// `up_to`, files may still hold that many bytes (a disk nearly full).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace zarvo::testing {

class NoFileGrows {
 public:
  explicit NoFileGrows(rlim_t up_to = 0) {
    previous_signal_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit none = previous_;
    none.rlim_cur = up_to;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoFileGrows() { lift(); }
  // Space again before the end of the scope.
  void lift() {
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previous_signal_);
  }
  NoFileGrows(const NoFileGrows&) = delete;
  NoFileGrows& operator=(const NoFileGrows&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previous_signal_ = SIG_DFL;
  bool lifted_ = false;
};

}  // namespace zarvo::testing
