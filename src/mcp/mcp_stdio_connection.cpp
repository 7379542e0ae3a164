// A stdio MCP server: the child process in its own group with its three
// standard streams piped and every other descriptor closed, one reader
// thread that routes answers by id, answers the server's own requests and
// drains standard error into a bounded ring, and an orderly end (standard
// input closed, then SIGTERM, then SIGKILL to the group, then reaped).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "logging/host_log.h"
#include "logging/redaction.h"
#include "logging/redaction_registry.h"
#include "mcp/mcp_connection.h"

namespace zarvo {

namespace {

constexpr size_t kStderrRingBytes = 64 * 1024;
constexpr size_t kStderrLoggedLines = 200;
constexpr auto kCloseGrace = std::chrono::seconds(2);
// How soon the reader thread looks again while a request reads for itself.
constexpr auto kReaderRecheck = std::chrono::milliseconds(10);

std::string exit_status_text(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return "exit status: " + std::to_string(info.si_status);
  return "signal: " + std::to_string(info.si_status);
}

class StdioConnection final : public McpConnection {
 public:
  StdioConnection(std::string name, pid_t pid, int in_fd, int out_fd, int err_fd, int wake_read, int wake_write)
      : name_(std::move(name)), pid_(pid), in_(in_fd), out_(out_fd), err_(err_fd), wake_read_(wake_read),
        wake_write_(wake_write) {
    for (int fd : {in_.fd, out_.fd, err_.fd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    reader_ = std::thread([this] { read_loop(); });
  }

  ~StdioConnection() override { shut_down(); }

  std::string connection_strategy() const override { return "persistent"; }

  std::optional<std::string> ended() const override {
    std::lock_guard lock(mutex_);
    return ended_;
  }

  Result<Json> request(const std::string& method, const Json& params, const McpDeadline& deadline) override {
    uint64_t id = 0;
    {
      std::lock_guard lock(mutex_);
      if (ended_) return make_error(*ended_);
      id = next_id_++;
      pending_[id] = std::nullopt;
    }
    if (Status written = write_line(request_line(id, method, params), deadline); !written.ok()) {
      forget(id);
      if (written.error() == kWriteTimedOut) return make_error(mcp_timeout_text(method, deadline.wait_ms));
      return make_error(ended().value_or(written.error()));
    }
    read_until_answered(id, deadline);
    std::unique_lock lock(mutex_);
    const bool answered = changed_.wait_until(lock, deadline.at, [&] { return pending_[id].has_value() || ended_; });
    auto slot = pending_.find(id);
    std::optional<Json> answer = std::move(slot->second);
    pending_.erase(slot);
    if (answer) return std::move(*answer);
    if (ended_) return make_error(*ended_);
    (void)answered;
    lock.unlock();
    // The late answer, should it come, is dropped: no slot waits for it.
    Json cancel{{"jsonrpc", "2.0"},
                {"method", "notifications/cancelled"},
                {"params", {{"reason", "request timed out"}, {"requestId", id}}}};
    (void)write_line(json_compact_text(cancel), McpDeadline::after(1000));
    return make_error(mcp_timeout_text(method, deadline.wait_ms));
  }

  Status notify(const std::string& method, const Json& params, const McpDeadline& deadline) override {
    if (auto end = ended()) return make_error(*end);
    Json message{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    Status written = write_line(json_compact_text(message), deadline);
    if (!written.ok() && written.error() == kWriteTimedOut) return make_error(mcp_timeout_text(method, deadline.wait_ms));
    return written;
  }

 private:
  static constexpr std::string_view kWriteTimedOut = "write timed out";

  // The request as one line of compact, key-sorted JSON, written straight
  // from the parameters (no copy of them into a message first).
  static std::string request_line(uint64_t id, const std::string& method, const Json& params) {
    std::string line = "{\"id\":" + std::to_string(id) + ",\"jsonrpc\":\"2.0\",\"method\":";
    write_json_string(line, method);
    line += ",\"params\":";
    write_json_compact(line, params);
    line += '}';
    return line;
  }

  void forget(uint64_t id) {
    std::lock_guard lock(mutex_);
    pending_.erase(id);
  }

  // One message and "\n", written whole before the deadline.
  Status write_line(std::string text, const McpDeadline& deadline) {
    text.push_back('\n');
    std::lock_guard lock(write_mutex_);
    if (in_.fd < 0) return make_error("stdio server stdin unavailable");
    std::string_view rest(text);
    while (!rest.empty()) {
      const ssize_t n = ::write(in_.fd, rest.data(), rest.size());
      if (n > 0) {
        rest.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return make_error(errno_error_text(errno));
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at - McpClock::now()).count();
      if (left <= 0) return make_error(std::string(kWriteTimedOut));
      pollfd p{in_.fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
    }
    return ok_status();
  }

  void end_with(std::string reason) {
    {
      std::lock_guard lock(mutex_);
      if (!ended_) ended_ = std::move(reason);
    }
    changed_.notify_all();
  }

  std::string last_stderr_line() {
    std::lock_guard lock(mutex_);
    std::string_view text(stderr_ring_);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const size_t nl = text.rfind('\n');
    if (nl != std::string_view::npos) text.remove_prefix(nl + 1);
    return redact_text(text, 500);
  }

  void on_stderr(std::string_view bytes) {
    std::vector<std::string> to_log;
    {
      std::lock_guard lock(mutex_);
      stderr_ring_.append(bytes);
      if (stderr_ring_.size() > kStderrRingBytes) stderr_ring_.erase(0, stderr_ring_.size() - kStderrRingBytes);
      for (char c : bytes) {
        if (c != '\n') {
          if (stderr_line_.size() < 4096) stderr_line_.push_back(c);
          continue;
        }
        if (stderr_lines_logged_ < kStderrLoggedLines) to_log.push_back(std::move(stderr_line_));
        ++stderr_lines_logged_;
        stderr_line_.clear();
      }
    }
    for (const std::string& line : to_log) log_trace_static("[mcp][stderr][" + name_ + "] " + redact_text(line, 2000));
  }

  void answer_server_request(const Json& message) {
    const Json& id = message["id"];
    Json reply{{"id", id}, {"jsonrpc", "2.0"}};
    if (message["method"] == "ping") reply["result"] = Json::object();
    else reply["error"] = {{"code", -32601}, {"message", "Method not found"}};
    (void)write_line(json_compact_text(reply), McpDeadline::after(1000));
  }

  void on_message(std::string_view text) {
    auto parsed = parse_bounded_json(text);
    if (!parsed.ok() || !parsed.value().is_object()) return;
    Json message = std::move(parsed).value();
    const bool has_method = message.contains("method") && message["method"].is_string();
    const bool has_id = message.contains("id") && !message["id"].is_null();
    if (has_method && has_id) return answer_server_request(message);
    if (has_method) {
      if (message["method"] == "notifications/tools/list_changed") {
        tools_changed = true;
        if (on_tools_changed) on_tools_changed();
      }
      return;
    }
    if (!has_id || !message["id"].is_number_unsigned()) return;
    const uint64_t id = message["id"].get<uint64_t>();
    {
      std::lock_guard lock(mutex_);
      auto slot = pending_.find(id);
      if (slot == pending_.end()) return;
      slot->second = std::move(message);
    }
    changed_.notify_all();
  }

  // Lines of JSON; a "Content-Length" header block is read too.
  bool on_stdout(std::string_view bytes) {
    stdout_buffer_.append(bytes);
    size_t start = 0;
    while (true) {
      if (body_left_ > 0) {
        if (stdout_buffer_.size() - start < body_left_) break;
        on_message(std::string_view(stdout_buffer_).substr(start, body_left_));
        start += body_left_;
        body_left_ = 0;
        continue;
      }
      const size_t nl = stdout_buffer_.find('\n', start);
      if (nl == std::string::npos) break;
      std::string_view line = trim_view(std::string_view(stdout_buffer_).substr(start, nl - start));
      start = nl + 1;
      if (line.starts_with("Content-Length:")) {
        content_length_ = std::strtoull(std::string(trim_view(line.substr(15))).c_str(), nullptr, 10);
        in_headers_ = true;
      } else if (in_headers_) {
        if (line.empty()) {
          in_headers_ = false;
          body_left_ = content_length_;
          content_length_ = 0;
          if (body_left_ > kMaxMcpMessageBytes) return false;
        }
      } else if (!line.empty()) {
        on_message(line);
      }
    }
    stdout_buffer_.erase(0, start);
    return stdout_buffer_.size() <= kMaxMcpMessageBytes;
  }

  enum class Drained { Open, OutputEnded, TooLarge };

  // One read of each ready stream; the caller holds the read token.
  Drained drain(bool out_ready, bool err_ready) {
    char buffer[65536];
    if (err_open_ && err_ready) {
      const ssize_t n = ::read(err_.fd, buffer, sizeof buffer);
      if (n > 0) on_stderr(std::string_view(buffer, static_cast<size_t>(n)));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) err_open_ = false;
    }
    if (!out_ready) return Drained::Open;
    const ssize_t n = ::read(out_.fd, buffer, sizeof buffer);
    if (n > 0) {
      if (on_stdout(std::string_view(buffer, static_cast<size_t>(n)))) return Drained::Open;
      end_with("MCP server `" + name_ + "` sent a message over 32 MiB");
      ::kill(-pid_, SIGKILL);
      return Drained::TooLarge;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Drained::Open;
    return Drained::OutputEnded;
  }

  // The waiting request reads its own answer (no hand-over from another
  // thread), routing whatever else arrives meanwhile; at the end of the
  // output it leaves the rest to the reader thread.
  void read_until_answered(uint64_t id, const McpDeadline& deadline) {
    {
      std::lock_guard lock(mutex_);
      caller_reading_ = true;
    }
    {
      std::lock_guard token(read_mutex_);
      while (true) {
        {
          std::lock_guard lock(mutex_);
          if (pending_[id].has_value() || ended_) break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at - McpClock::now()).count();
        if (left <= 0 || output_ended_) break;
        pollfd fds[2] = {{out_.fd, POLLIN, 0}, {err_open_ ? err_.fd : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<int64_t>(left, 200)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const Drained drained = drain(fds[0].revents != 0, fds[1].revents != 0);
        if (drained == Drained::TooLarge) break;
        if (drained == Drained::OutputEnded) {
          output_ended_ = true;
          break;
        }
      }
    }
    {
      std::lock_guard lock(mutex_);
      caller_reading_ = false;
    }
    // The reader thread is not woken here: it looks again within
    // kReaderRecheck by itself, which keeps a wake-up of another thread off
    // every call.
  }

  void read_loop() {
    while (!output_ended_) {
      pollfd fds[3] = {{output_ended_ ? -1 : out_.fd, POLLIN, 0},
                       {err_open_ ? err_.fd : -1, POLLIN, 0},
                       {wake_read_.fd, POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[2].revents) return;
      std::unique_lock token(read_mutex_, std::try_to_lock);
      if (!token.owns_lock()) {
        // A request reads for itself; wait until it is done.
        std::unique_lock lock(mutex_);
        while (caller_reading_ && !stopping_) token_free_.wait_for(lock, kReaderRecheck);
        if (stopping_) return;
        continue;
      }
      if (output_ended_) break;
      const Drained drained = drain(fds[0].revents != 0, fds[1].revents != 0);
      if (drained == Drained::TooLarge) return;
      if (drained == Drained::OutputEnded) {
        output_ended_ = true;
        break;
      }
    }
    char buffer[65536];
    bool err_open = err_open_;
    // Standard output ended: learn how the child ended without reaping it.
    std::string status = "standard output closed";
    for (int i = 0; i < 100; ++i) {
      siginfo_t info{};
      if (::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
        status = exit_status_text(info);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Drain what standard error still holds for the last line.
    for (int i = 0; err_open && i < 64; ++i) {
      pollfd p{err_.fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) break;
      const ssize_t n = ::read(err_.fd, buffer, sizeof buffer);
      if (n <= 0) break;
      on_stderr(std::string_view(buffer, static_cast<size_t>(n)));
    }
    std::string reason = "MCP server `" + name_ + "` exited (" + status + ")";
    if (std::string last = last_stderr_line(); !last.empty()) reason += ": " + last;
    end_with(std::move(reason));
  }

  bool wait_for_exit(std::chrono::milliseconds limit) {
    const auto until = McpClock::now() + limit;
    while (true) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) return true;
      if (McpClock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void shut_down() {
    end_with("MCP server `" + name_ + "` session closed");
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    token_free_.notify_all();
    {
      std::lock_guard lock(write_mutex_);
      in_.reset();
    }
    if (!wait_for_exit(kCloseGrace)) {
      ::kill(-pid_, SIGTERM);
      if (!wait_for_exit(kCloseGrace)) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
      }
    }
    // Helpers the server started in its group go with it.
    ::kill(-pid_, SIGKILL);
    const char wake = 1;
    (void)!::write(wake_write_.fd, &wake, 1);
    if (reader_.joinable()) reader_.join();
  }

  const std::string name_;
  const pid_t pid_;
  OwnedFd in_;
  OwnedFd out_;
  OwnedFd err_;
  OwnedFd wake_read_;
  OwnedFd wake_write_;
  std::thread reader_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint64_t, std::optional<Json>> pending_;
  std::optional<std::string> ended_;
  uint64_t next_id_ = 2;
  std::string stderr_ring_;
  std::string stderr_line_;
  size_t stderr_lines_logged_ = 0;

  std::mutex write_mutex_;

  // Whoever reads the server's output holds the read token: a waiting
  // request, else the reader thread. Under `mutex_`: whether a request
  // reads, and whether the connection is going.
  std::mutex read_mutex_;
  std::condition_variable token_free_;
  bool caller_reading_ = false;
  bool stopping_ = false;

  // Set under the read token, read by either side.
  std::atomic<bool> err_open_{true};
  std::atomic<bool> output_ended_{false};
  // Under the read token.
  std::string stdout_buffer_;
  bool in_headers_ = false;
  uint64_t content_length_ = 0;
  uint64_t body_left_ = 0;
};

}  // namespace

Result<std::unique_ptr<McpConnection>> open_mcp_stdio_connection(const McpServerRecord& record) {
  if (!record.command || trim_text(*record.command).empty()) return make_error("缺少 stdio command");
  ignore_sigpipe_once();
  const auto environment = mcp_effective_environment_map(record, mcp_host_environment());
  if (record.env) {
    for (const auto& entry : *record.env) register_secret_value(entry.second);
  }
  auto start_failure = [&](const std::string& text) {
    return make_error(text + "; effectiveEnvironment=" + json_compact_text(mcp_environment_report(environment, record)));
  };
  auto program = resolve_mcp_program(*record.command, environment);
  if (!program.ok()) return start_failure(program.error());

  std::vector<std::string> argv{program.value()};
  if (record.args) argv.insert(argv.end(), record.args->begin(), record.args->end());
  std::vector<std::string> env_entries;
  for (const auto& [name, value] : environment) env_entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::optional<std::string> cwd;
  if (record.cwd && !trim_text(*record.cwd).empty()) cwd = *record.cwd;

  OwnedFd in_r, in_w, out_r, out_w, err_r, err_w, wake_r, wake_w;
  if (!make_cloexec_pipe(in_r, in_w)) return make_error("stdio server stdin unavailable");
  if (!make_cloexec_pipe(out_r, out_w)) return make_error("stdio server stdout unavailable");
  if (!make_cloexec_pipe(err_r, err_w) || !make_cloexec_pipe(wake_r, wake_w)) return start_failure(errno_error_text(errno));
  auto spawned = spawn_in_own_process_group(argv, in_r.fd, out_w.fd, err_w.fd, cwd, envp.data());
  if (!spawned.ok()) return start_failure(spawned.error());
  in_r.reset();
  out_w.reset();
  err_w.reset();
  auto connection = std::make_unique<StdioConnection>(record.name, spawned.value(), in_w.fd, out_r.fd, err_r.fd,
                                                      wake_r.fd, wake_w.fd);
  in_w.fd = out_r.fd = err_r.fd = wake_r.fd = wake_w.fd = -1;
  return std::unique_ptr<McpConnection>(std::move(connection));
}

}  // namespace zarvo
