// A port on 127.0.0.1 that refuses every connection for as long as the
// holder lives: the port is bound but never listened on, so a connect meets
// a reset, and no other program (another test's daemon or server) can take
// it in the meantime, which a port bound and let go again cannot promise.
#pragma once

namespace zarvo::testing {

class RefusingLoopbackPort {
 public:
  RefusingLoopbackPort();
  ~RefusingLoopbackPort();
  RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
  RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace zarvo::testing
