// The probe's client of a running zarvo's assistant daemon: the health
// check, the wait for it, and one JSON POST to an IPC route, each one
// HTTP/1.1 request per connection read until the daemon closes it. IPC
// requests carry the daemon's per-install token, which is never printed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "bin/zarvo_runtime_probe/probe_result.h"

namespace probe {

namespace fs = std::filesystem;

struct DaemonAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 31937;
};

// The daemon's token and the file it was read from.
struct DaemonToken {
  std::string value;
  fs::path path;
};

// Where the token of the app whose data folder is `data_dir` lives.
fs::path daemon_token_path(const fs::path& data_dir);
Result<DaemonToken> read_daemon_token(const fs::path& path);

// The body when the status line holds " 200 ", else "<label> failed: ...".
Result<std::string> split_http_response(const std::string& response, const std::string& label);

Result<std::string> check_daemon_health(const DaemonAddress& daemon);
Status wait_for_daemon_health(const DaemonAddress& daemon, uint64_t timeout_seconds);
// The answer is waited for `read_seconds` at most (180 s unless a caller has a deadline).
Result<std::string> send_real_ipc(const DaemonAddress& daemon, const std::string& path, const std::string& body,
                                  const DaemonToken& token, int read_seconds = 180);

}  // namespace probe
