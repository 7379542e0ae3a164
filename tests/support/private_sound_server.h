// A PulseAudio server of the test's own: started with only the modules the
// test names (its socket in the test's folder, anonymous access), ended
// when the object goes. PULSE_SERVER is set to it while the object lives,
// so the program and the children it starts record from it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/temp_env.h"

namespace zarvo::testing {

class PrivateSoundServer {
 public:
  // `modules`: the lines of its start-up script after the native protocol,
  // such as "load-module module-sine-source source_name=tone\n"
  // "set-default-source tone\n".
  PrivateSoundServer(const TempEnv& env, const std::string& modules);
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // Empty when it is serving, else why it is not.
  const std::string& failure() const { return failure_; }

 private:
  ScopedVariables variables_;
  pid_t server_ = -1;
  std::string failure_;
};

}  // namespace zarvo::testing
