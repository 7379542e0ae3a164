// `zarvo --headless` on a home whose assistant daemon is enabled and starts
// automatically on a port the system picks, with that port (read from the
// listening line) and the daemon's token.
#pragma once

#include <string>

#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo::testing {

// Writes the home's store: the daemon restored on port 0.
bool write_daemon_home(const TempEnv& env);

struct DaemonProgram {
  explicit DaemonProgram(const char* program);

  TempEnv env;
  // Written before the program starts.
  bool written = write_daemon_home(env);
  HeadlessSession zarvo;
  // 0 when no listening line came.
  int port = 0;

  std::string token() const;
};

}  // namespace zarvo::testing
