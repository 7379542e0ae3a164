// `zarvo --headless` on a home whose assistant daemon is enabled and starts
// automatically on a port the system picks, with that port (read from the
// listening line) and the daemon's token.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app_state/app_store.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo::testing {

// The daemon enabled, started with the program, on a port the system picks.
void enable_daemon_on_any_port(AppStore& store);

// Writes the home's store: the daemon restored on port 0.
bool write_daemon_home(const TempEnv& env);

// Reads the program's output until the daemon's listening line; its port, 0
// (and a test failure) when none came.
int wait_for_daemon_port(HeadlessSession& zarvo);

// The daemon's token as the home holds it.
std::string daemon_token(const TempEnv& env);

// One "/api/ipc/invoke" of the daemon on `port` with the token: its reply's JSON.
Json daemon_invoke(int port, const std::string& token, const std::string& channel, const Json& payload);

struct DaemonProgram {
  explicit DaemonProgram(const char* program);
  // The program started in HOME, as a desktop launcher starts it, once
  // `prepare` has made what the home and this test's variables should hold.
  DaemonProgram(const char* program, const std::function<void(const TempEnv&)>& prepare);

  TempEnv env;
  // Written before the program starts.
  bool written = write_daemon_home(env);
  // This test's own folder while the program starts in HOME.
  std::optional<std::filesystem::path> left_folder;
  HeadlessSession zarvo;
  // 0 when no listening line came.
  int port = 0;

  std::string token() const;
};

}  // namespace zarvo::testing
