// The test's own sound server.
#include "support/private_sound_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "helpers/child_process.h"

extern char** environ;

namespace zarvo::testing {

namespace fs = std::filesystem;

PrivateSoundServer::PrivateSoundServer(const TempEnv& env, const std::string& modules) {
  const fs::path run = env.root() / "pulse";
  const fs::path socket = run / "native";
  fs::create_directories(run);
  write_file(env.root() / "default.pa",
             "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.string() + "\n" + modules);
  // The server alone keeps its runtime files in the test's folder.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*entry, "PULSE_", 6) != 0)
      variables.emplace_back(*entry);
  variables.push_back("XDG_RUNTIME_DIR=" + run.string());
  variables.push_back("PULSE_RUNTIME_PATH=" + run.string());
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  auto pid = spawn_in_own_process_group({"pulseaudio", "-n", "-F", (env.root() / "default.pa").string(),
                                         "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                         "--log-target=stderr", "--log-level=error"},
                                        -1, -1, -1, std::nullopt, envp.data());
  if (!pid.ok()) {
    failure_ = pid.error();
    return;
  }
  server_ = *pid;
  // A hang guard: the socket appears as soon as the server serves.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(server_, nullptr, WNOHANG) == server_) {
      server_ = -1;
      failure_ = "pulseaudio ended at start-up";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!fs::exists(socket)) {
    failure_ = "pulseaudio made no socket";
    return;
  }
  variables_.set("PULSE_SERVER", "unix:" + socket.string());
}

PrivateSoundServer::~PrivateSoundServer() {
  if (server_ <= 0) return;
  ::kill(server_, SIGTERM);
  ::waitpid(server_, nullptr, 0);
}

}  // namespace zarvo::testing
