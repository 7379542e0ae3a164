// The stream fixture server, a loopback HTTP server that answers an ordered
// list of connections with a cut-off or a complete chat-completion stream,
// and the completeness check that posts a streaming request and records
// whether each reply was whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_result.h"

namespace probe {

// The server's thread is woken and joined when the handle goes, whether
// or not every scripted connection came.
class StreamFixtureServer {
 public:
  StreamFixtureServer(std::string base_url, std::thread thread, std::shared_ptr<std::atomic<bool>> stop, int wake_fd);
  StreamFixtureServer(StreamFixtureServer&& other) noexcept;
  StreamFixtureServer& operator=(StreamFixtureServer&&) = delete;
  StreamFixtureServer(const StreamFixtureServer&) = delete;
  StreamFixtureServer& operator=(const StreamFixtureServer&) = delete;
  ~StreamFixtureServer();

  const std::string& base_url() const { return base_url_; }

 private:
  std::string base_url_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> stop_;
  int wake_fd_ = -1;
};

// Entry k answers the k-th connection: no id, the cut-off stream; an id, the
// complete stream carrying it.
Result<StreamFixtureServer> start_stream_fixture_server(std::vector<std::optional<std::string>> responses);

// The fixture's reply bodies.
std::string cut_off_stream_body();
std::string complete_stream_body(const std::string& id);

struct StreamAttempt {
  uint64_t attempt = 0;
  bool completed = false;
  std::string response_text;
  std::optional<std::string> error;
};

inline constexpr const char* kIncompleteStream = "incomplete stream: missing [DONE] or finish_reason";

// Whether a reply body holds one of the two end markers.
bool stream_body_complete(const std::string& body);

Result<std::vector<StreamAttempt>> check_stream_complete(const std::string& base_url, uint64_t max_attempts);

}  // namespace probe
