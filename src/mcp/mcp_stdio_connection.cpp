// A stdio MCP server: the child process in its own group with its three
// standard streams piped and every other descriptor closed; its output read
// by a waiting request while one waits (else by the connection's reader
// thread), which routes answers by id, answers the server's own requests and
// drains standard error into a bounded ring; and an orderly end (standard
// input closed, then SIGTERM, then SIGKILL to the group, then reaped).
//
// Writes to the server never wait: lines go to a bounded queue that whoever
// reads the server's output also writes on as the server drains its input,
// so a server that stops reading cannot hold its reader (nor a waiting
// request past its deadline); one that leaves more than the bound unread is
// disconnected. The server keeps every process it starts in its tree (it
// adopts their orphans), and those end before it does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/process_tree.h"
#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "logging/host_log.h"
#include "logging/redaction.h"
#include "logging/redaction_registry.h"
#include "mcp/mcp_connection.h"
#include "mcp/mcp_server_confinement.h"

namespace zarvo {

namespace {

constexpr size_t kStderrRingBytes = 64 * 1024;
constexpr size_t kStderrLoggedLines = 200;
constexpr auto kCloseGrace = std::chrono::seconds(2);
// While requests read for themselves (one is reading, or one finished
// within this time), the reader thread leaves the server's output to them
// and looks at it only this often, so that an answer wakes its request's
// thread alone; once the session has been quiet this long, the reader
// watches the output again.
constexpr auto kReaderRecheck = std::chrono::milliseconds(10);
// Bytes written to a server that it may leave unread (its answers to our
// pings among them) before it is disconnected.
constexpr size_t kMaxUnreadInputBytes = kMaxMcpMessageBytes;

// The servers running now, so that the program's end reaches every
// process they started, also those of a session a request still holds.
std::mutex& live_servers_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<pid_t>& live_servers() {
  static std::set<pid_t> pids;
  return pids;
}

std::string exit_status_text(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return "exit status: " + std::to_string(info.si_status);
  return "signal: " + std::to_string(info.si_status);
}

class StdioConnection final : public McpConnection {
 public:
  StdioConnection(std::string name, bool confined, bool networked, pid_t pid, pid_t server, int in_fd, int out_fd,
                  int err_fd, int wake_read, int wake_write)
      : name_(std::move(name)),
        confined_(confined),
        networked_(networked),
        pid_(pid),
        server_(server),
        in_(in_fd),
        out_(out_fd),
        err_(err_fd),
        wake_read_(wake_read),
        wake_write_(wake_write),
        in_poll_fd_(in_fd) {
    for (int fd : {in_.fd, out_.fd, err_.fd, wake_read_.fd, wake_write_.fd})
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    {
      std::lock_guard lock(live_servers_mutex());
      live_servers().insert(pid_);
    }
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
    // Counted as reading from before its line goes out, so that the reader
    // thread, which looks at the output between calls, leaves it (and the
    // read token) to this request from the start.
    bool left_to_reader = false;
    {
      CallerReading reading(*this);
      if (Status queued = write_line(request_line(id, method, params)); !queued.ok()) {
        forget(id);
        return make_error(ended().value_or(queued.error()));
      }
      left_to_reader = read_until_answered(id, deadline);
    }
    // The reader thread looks again within kReaderRecheck by itself, which
    // keeps a wake-up of another thread off every call; it is woken only
    // for what it must take over at once.
    if (left_to_reader) wake_reader();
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
    (void)write_line(json_compact_text(cancel));
    return make_error(mcp_timeout_text(method, deadline.wait_ms));
  }

  Status notify(const std::string& method, const Json& params, const McpDeadline& deadline) override {
    if (auto end = ended()) return make_error(*end);
    (void)deadline;  // queued at once: nothing here waits
    Json message{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    Status queued = write_line(json_compact_text(message));
    if (!queued.ok()) return make_error(ended().value_or(queued.error()));
    return queued;
  }

 private:
  // The request as one line of compact, key-sorted JSON, written straight
  // from the parameters (no copy of them into a message first).
  static std::string request_line(uint64_t id, const std::string& method, const Json& params) {
    std::string line;
    line.reserve(128 + method.size());
    line += "{\"id\":";
    line += std::to_string(id);
    line += ",\"jsonrpc\":\"2.0\",\"method\":";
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

  // One message and "\n" queued for the server, and as much of the queue
  // written as its input takes now. A server that has left more than the
  // bound unread is disconnected.
  Status write_line(std::string text) {
    text.push_back('\n');
    bool over_bound = false;
    bool left = false;
    {
      std::lock_guard lock(write_mutex_);
      if (in_.fd < 0) return make_error(input_error_.value_or("stdio server stdin unavailable"));
      // The queue holds at most the bound and one line more, so that a
      // request of any size still goes to a server that reads.
      if (unread_bytes() > kMaxUnreadInputBytes) {
        over_bound = true;
      } else if (unread_bytes() == 0) {
        // Nothing waits before it: the line goes straight from here, and
        // only what the input does not take now is queued.
        unsent_ = std::move(text);
        unsent_from_ = 0;
        write_unsent();
        left = unread_bytes() > 0;
      } else {
        unsent_ += text;
        write_unsent();
        left = unread_bytes() > 0;
      }
    }
    if (over_bound) {
      disconnect("MCP server `" + name_ + "` does not read its input (" + std::to_string(kMaxUnreadInputBytes) +
                 " bytes left unread); disconnected");
      return make_error(ended().value_or("stdio server stdin unavailable"));
    }
    // The reader writes the rest as the server drains its input.
    if (left) wake_reader();
    return ok_status();
  }

  size_t unread_bytes() const { return unsent_.size() - unsent_from_; }

  // Under the write lock: writes what the server's input takes without waiting.
  void write_unsent() {
    while (unread_bytes() > 0 && in_.fd >= 0) {
      const ssize_t n = ::write(in_.fd, unsent_.data() + unsent_from_, unread_bytes());
      if (n > 0) {
        unsent_from_ += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // The server closed its input: nothing more reaches it.
      input_error_ = errno_error_text(n < 0 ? errno : EPIPE);
      in_.reset();
      break;
    }
    if (unread_bytes() == 0 || in_.fd < 0) {
      unsent_.clear();
      unsent_from_ = 0;
    } else if (unsent_from_ > unsent_.size() / 2) {
      unsent_.erase(0, unsent_from_);
      unsent_from_ = 0;
    }
    has_unsent_ = unread_bytes() > 0;
  }

  // Called by whoever reads when the server's input takes bytes again.
  void write_queued() {
    std::lock_guard lock(write_mutex_);
    write_unsent();
  }

  // The descriptor to poll for room in the server's input, or -1.
  int input_poll_fd() const { return has_unsent_ ? in_poll_fd_ : -1; }

  void wake_reader() {
    if (wake_pending_.exchange(true)) return;
    const char wake = 1;
    (void)!::write(wake_write_.fd, &wake, 1);
  }

  // Ends the connection with `reason`: the server and every process it
  // started are killed; the reader then sees its output end.
  void disconnect(std::string reason) {
    {
      std::lock_guard lock(write_mutex_);
      input_error_ = reason;
      in_.reset();
      unsent_.clear();
      unsent_from_ = 0;
      has_unsent_ = false;
    }
    end_with(std::move(reason));
    // The keeper reaps what was killed below it, then ends itself.
    kill_process_descendants(pid_);
    ::kill(pid_, SIGTERM);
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
    (void)write_line(json_compact_text(reply));
  }

  void on_message(std::string_view text) {
    auto parsed = parse_bounded_json(text);
    if (!parsed.ok() || !parsed.value().is_object()) return;
    Json message = std::move(parsed).value();
    // Each member looked up once: every answer passes here.
    const auto method_at = message.find("method");
    const bool has_method = method_at != message.end() && method_at->is_string();
    const auto id_at = message.find("id");
    const bool has_id = id_at != message.end() && !id_at->is_null();
    if (has_method && has_id) return answer_server_request(message);
    if (has_method) {
      if (*method_at == "notifications/tools/list_changed") {
        tools_changed = true;
        if (on_tools_changed) on_tools_changed();
      }
      return;
    }
    if (!has_id || !id_at->is_number_unsigned()) return;
    const uint64_t id = id_at->get<uint64_t>();
    {
      std::lock_guard lock(mutex_);
      auto slot = pending_.find(id);
      if (slot == pending_.end()) return;
      slot->second = std::move(message);
      answered_once_ = true;
    }
    changed_.notify_all();
  }

  // Lines of JSON; a "Content-Length" header block is read too. Stops
  // between two messages once `until` has passed (a waiting request's
  // deadline), leaving the rest buffered for whoever reads next; false
  // when a message is over the size limit.
  bool on_stdout(std::string_view bytes, const McpClock::time_point* until) {
    stdout_buffer_.append(bytes);
    return read_buffered(until);
  }

  bool read_buffered(const McpClock::time_point* until) {
    size_t start = 0;
    output_buffered_ = false;
    while (true) {
      if (until && McpClock::now() >= *until) {
        output_buffered_ = true;
        break;
      }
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

  Drained too_large() {
    disconnect("MCP server `" + name_ + "` sent a message over 32 MiB");
    return Drained::TooLarge;
  }

  // Messages left buffered by a reader whose deadline passed; the caller
  // holds the read token.
  Drained read_left_over(const McpClock::time_point* until) {
    if (!output_buffered_) return Drained::Open;
    return read_buffered(until) ? Drained::Open : too_large();
  }

  // One read of each ready stream, and what the server's input takes of
  // the queue; the caller holds the read token.
  Drained drain(bool out_ready, bool err_ready, bool in_ready, const McpClock::time_point* until) {
    if (in_ready) write_queued();
    char buffer[65536];
    if (err_open_ && err_ready) {
      const ssize_t n = ::read(err_.fd, buffer, sizeof buffer);
      if (n > 0) on_stderr(std::string_view(buffer, static_cast<size_t>(n)));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) err_open_ = false;
    }
    if (!out_ready) return Drained::Open;
    const ssize_t n = ::read(out_.fd, buffer, sizeof buffer);
    if (n > 0) {
      if (on_stdout(std::string_view(buffer, static_cast<size_t>(n)), until)) return Drained::Open;
      return too_large();
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Drained::Open;
    return Drained::OutputEnded;
  }

  // The read token: whoever holds it reads the server's output for every
  // request. It is only ever tried, never waited for as a lock: a request
  // that finds it taken waits for its answer, its deadline or the token's
  // release, whichever comes first.
  bool try_take_read_token() { return !read_token_.exchange(true); }

  // Hands the token on: a request waiting to read is told it is free.
  void release_read_token() {
    read_token_.store(false);
    if (token_waiters_.load() == 0) return;
    {
      std::lock_guard lock(mutex_);
      ++token_releases_;
    }
    changed_.notify_all();
  }

  class ReadToken {
   public:
    explicit ReadToken(StdioConnection& connection)
        : connection_(connection), held_(connection.try_take_read_token()) {}
    ~ReadToken() {
      if (held_) connection_.release_read_token();
    }
    ReadToken(const ReadToken&) = delete;
    ReadToken& operator=(const ReadToken&) = delete;
    bool held() const { return held_; }

   private:
    StdioConnection& connection_;
    const bool held_;
  };

  // A waiting request reads its own answer (no hand-over from another
  // thread) while nobody else reads: it routes whatever else arrives
  // meanwhile (the answers of other requests to them, the server's own
  // requests and notifications) and writes the queue as the server takes
  // it. Should another request read already, this one waits for its answer
  // from it, and takes the reading over when that one stops before its
  // answer came. Each returns at its answer, at the end of the output or at
  // its own deadline; the reader thread takes over what is left.
  // Whether something is left for the reader thread to take over at once
  // (messages left buffered, lines the server has not taken yet).
  bool read_until_answered(uint64_t id, const McpDeadline& deadline) {
    bool left_to_reader = false;
    {
      std::unique_lock lock(mutex_);
      while (!pending_[id].has_value() && !ended_ && !output_ended_) {
        // Counted before the token is tried, so that a release between the
        // two is seen (see release_read_token).
        ++token_waiters_;
        if (try_take_read_token()) {
          --token_waiters_;
          lock.unlock();
          lead_reading(id, deadline);
          left_to_reader = output_buffered_ || has_unsent_;
          release_read_token();
          lock.lock();
          break;
        }
        const uint64_t releases = token_releases_;
        const bool woken = changed_.wait_until(lock, deadline.at, [&] {
          return pending_[id].has_value() || ended_ || token_releases_ != releases;
        });
        --token_waiters_;
        if (!woken) break;
      }
    }
    return left_to_reader;
  }

  // A request that reads (or is about to) for itself, from its count in
  // `callers_reading_now_` to when it stopped.
  class CallerReading {
   public:
    explicit CallerReading(StdioConnection& connection) : connection_(connection) {
      ++connection_.callers_reading_now_;
    }
    ~CallerReading() {
      connection_.last_caller_read_ = McpClock::now().time_since_epoch().count();
      --connection_.callers_reading_now_;
    }
    CallerReading(const CallerReading&) = delete;
    CallerReading& operator=(const CallerReading&) = delete;

   private:
    StdioConnection& connection_;
  };

  // Under the read token: reads until request `id` has its answer, the
  // connection ends or the deadline passes (checked between any two
  // messages).
  void lead_reading(uint64_t id, const McpDeadline& deadline) {
    while (true) {
      if (read_left_over(&deadline.at) == Drained::TooLarge) return;
      {
        std::lock_guard lock(mutex_);
        if (pending_[id].has_value() || ended_) return;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at - McpClock::now()).count();
      if (left <= 0 || output_ended_) return;
      pollfd fds[3] = {{out_.fd, POLLIN, 0}, {err_open_ ? err_.fd : -1, POLLIN, 0}, {input_poll_fd(), POLLOUT, 0}};
      const int ready = ::poll(fds, 3, static_cast<int>(std::min<int64_t>(left, 200)));
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0) continue;
      const Drained drained = drain(fds[0].revents != 0, fds[1].revents != 0, fds[2].revents != 0, &deadline.at);
      if (drained == Drained::TooLarge) return;
      if (drained == Drained::OutputEnded) {
        output_ended_ = true;
        return;
      }
    }
  }

  // Whether requests read the output for themselves now or did so within
  // kReaderRecheck.
  bool callers_reading() const {
    if (callers_reading_now_ > 0) return true;
    const McpClock::duration since{McpClock::now().time_since_epoch().count() - last_caller_read_.load()};
    return since < kReaderRecheck;
  }

  void read_loop() {
    while (!output_ended_) {
      // The read token is taken only for what there is to read: a request
      // that comes meanwhile would wait for it.
      if (output_buffered_ && callers_reading_now_ == 0) {
        ReadToken token(*this);
        if (token.held() && read_left_over(nullptr) == Drained::TooLarge) return;
      }
      // While requests read, the output and standard error stay out of the
      // wait (a request's answer would wake this thread too) and are read
      // without waiting after it, for what arrives between two requests.
      // A reading request also writes the queue as the server takes it.
      const bool callers = callers_reading();
      pollfd fds[4] = {{output_ended_ || callers ? -1 : out_.fd, POLLIN, 0},
                       {err_open_ && !callers ? err_.fd : -1, POLLIN, 0},
                       {wake_read_.fd, POLLIN, 0},
                       {callers_reading_now_ > 0 ? -1 : input_poll_fd(), POLLOUT, 0}};
      const int wait_ms = callers ? static_cast<int>(kReaderRecheck.count()) : -1;
      if (::poll(fds, 4, wait_ms) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[2].revents) {
        char wakes[64];
        while (::read(wake_read_.fd, wakes, sizeof wakes) > 0) {
        }
        wake_pending_ = false;
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      // A request reads for itself: it routes what arrives, and this
      // thread looks again after kReaderRecheck.
      if (callers_reading_now_ > 0) continue;
      bool out_ready = fds[0].revents != 0;
      bool err_ready = fds[1].revents != 0;
      if (callers) {
        // What came between two requests, looked at without waiting.
        pollfd now[2] = {{output_ended_ ? -1 : out_.fd, POLLIN, 0}, {err_open_ ? err_.fd : -1, POLLIN, 0}};
        if (::poll(now, 2, 0) > 0) {
          out_ready = now[0].revents != 0;
          err_ready = now[1].revents != 0;
        }
      }
      if (!out_ready && !err_ready && fds[3].revents == 0) continue;
      if (callers_reading_now_ > 0) continue;
      ReadToken token(*this);
      if (!token.held()) continue;
      if (output_ended_) break;
      const Drained drained = drain(out_ready, err_ready, fds[3].revents != 0, nullptr);
      if (drained == Drained::TooLarge) return;
      if (drained == Drained::OutputEnded) {
        output_ended_ = true;
        break;
      }
    }
    // The server ended its output, so the session is over: what it started
    // goes now, while it can still be found below it (its keeper ends what
    // it leaves behind once it exits).
    kill_process_descendants(server_);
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
    // A confined server that never answered could not start in its view:
    // said so in the window's words, with what it said.
    bool started = true;
    {
      std::lock_guard lock(mutex_);
      started = answered_once_;
    }
    if (confined_ && !started) reason = mcp_confined_start_failed_text(name_, reason, networked_);
    end_with(std::move(reason));
  }

  bool wait_for_exit(std::chrono::milliseconds limit) {
    const auto until = McpClock::now() + limit;
    while (true) {
      siginfo_t info{};
      // Not reaped here: the id stays this server's until shut_down is done.
      const int r = ::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT);
      if ((r == 0 && info.si_pid == pid_) || (r < 0 && errno == ECHILD)) return true;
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
    // What the server started ends first, while the server reads its
    // closing input.
    kill_process_descendants(server_);
    {
      std::lock_guard lock(write_mutex_);
      in_.reset();
      unsent_.clear();
      unsent_from_ = 0;
      has_unsent_ = false;
    }
    if (!wait_for_exit(kCloseGrace)) {
      ::kill(-pid_, SIGTERM);
      if (!wait_for_exit(kCloseGrace)) ::kill(-pid_, SIGKILL);
    }
    // Helpers the server started in its group go with it, and anything it
    // started while it was closing.
    kill_process_descendants(pid_);
    ::kill(-pid_, SIGKILL);
    const char wake = 1;
    (void)!::write(wake_write_.fd, &wake, 1);
    if (reader_.joinable()) reader_.join();
    // Reaped last: until then no other process can take the server's id.
    std::lock_guard lock(live_servers_mutex());
    live_servers().erase(pid_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  const std::string name_;
  const bool confined_;
  const bool networked_;  // confined, from the copy of its folder, with the network
  // The keeper (the child of this program, its process group's leader) and
  // the server below it.
  const pid_t pid_;
  const pid_t server_;
  OwnedFd in_;
  OwnedFd out_;
  OwnedFd err_;
  OwnedFd wake_read_;
  OwnedFd wake_write_;
  // The number of `in_`, polled for room only while lines wait in the queue.
  const int in_poll_fd_;
  std::thread reader_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint64_t, std::optional<Json>> pending_;
  std::optional<std::string> ended_;
  bool answered_once_ = false;
  uint64_t next_id_ = 2;
  std::string stderr_ring_;
  std::string stderr_line_;
  size_t stderr_lines_logged_ = 0;

  // The queue of lines for the server's input: what is left of `unsent_`
  // from `unsent_from_`, under the write lock.
  std::mutex write_mutex_;
  std::string unsent_;
  size_t unsent_from_ = 0;
  std::optional<std::string> input_error_;
  std::atomic<bool> has_unsent_{false};
  std::atomic<bool> wake_pending_{false};

  // Whoever reads the server's output holds the read token: a waiting
  // request, else the reader thread. How many requests want it now (and,
  // under `mutex_`, how often it was handed on), how many requests read or
  // wait to (one ending must not hide another still at it), and when the
  // last one stopped reading (steady clock ticks); under `mutex_`: whether
  // the connection is going.
  std::atomic<bool> read_token_{false};
  std::atomic<int> token_waiters_{0};
  uint64_t token_releases_ = 0;
  std::atomic<int> callers_reading_now_{0};
  std::atomic<McpClock::rep> last_caller_read_{0};
  bool stopping_ = false;

  // Set under the read token, read by either side.
  std::atomic<bool> err_open_{true};
  std::atomic<bool> output_ended_{false};
  std::atomic<bool> output_buffered_{false};
  // Under the read token.
  std::string stdout_buffer_;
  bool in_headers_ = false;
  uint64_t content_length_ = 0;
  uint64_t body_left_ = 0;
};

}  // namespace

void end_stdio_mcp_servers_at_exit() {
  std::lock_guard lock(live_servers_mutex());
  for (const pid_t pid : live_servers()) {
    kill_process_descendants(pid);
    ::kill(pid, SIGTERM);
  }
}

constexpr const char* kPycachePrefix = "PYTHONPYCACHEPREFIX";

Result<std::unique_ptr<McpConnection>> open_mcp_stdio_connection(
    const McpServerRecord& record, const std::vector<std::filesystem::path>& write_roots, bool network_approved,
    const std::vector<std::pair<std::string, std::string>>& code_copy) {
  if (!record.command || trim_text(*record.command).empty()) return make_error("缺少 stdio command");
  ignore_sigpipe_once();
  const auto environment = mcp_effective_environment_map(record, mcp_host_environment());
  if (record.env) {
    for (const auto& entry : *record.env) register_secret_value(entry.second);
  }
  auto start_failure = [&](const std::string& text) {
    return make_error(text +
                      "; effectiveEnvironment=" + json_compact_text(mcp_environment_report(environment, record)));
  };
  auto program = resolve_mcp_program(*record.command, environment);
  if (!program.ok()) return start_failure(program.error());

  std::vector<std::string> argv{program.value()};
  bool confined = false;
  bool confined_with_network = false;
  if (record.args) argv.insert(argv.end(), record.args->begin(), record.args->end());
  // The server keeps what it starts in its tree, so that its end reaches
  // them all (also one that calls setsid), and its keeper what it leaves
  // behind, also after the program was killed.
  ChildSpawnOptions options;
  options.keeps_its_descendants = true;
  options.kept = true;
  // The view's folders, open until the server has started.
  SandboxedCommand sandboxed;
  // Code the model may have written runs no further than the model's shell.
  if (auto view =
          mcp_server_sandbox_view(record, program.value(), environment, write_roots, network_approved, code_copy)) {
    if (Status available = check_sandbox_available(); !available.ok())
      return start_failure(mcp_sandbox_unavailable_text(record, available.error()));
    auto bwrap = bwrap_program();
    if (!bwrap.ok()) return start_failure(mcp_sandbox_unavailable_text(record, bwrap.error()));
    auto command = sandboxed_command(bwrap.value(), *view, argv, options);
    if (!command.ok()) return start_failure(command.error());
    sandboxed = std::move(*command);
    argv = std::move(sandboxed.argv);
    confined = true;
    confined_with_network = view->allow_network;
  }
  std::vector<std::string> env_entries;
  for (const auto& [name, value] : environment)
    if (!confined || name != kPycachePrefix) env_entries.push_back(name + "=" + value);
  // A confined Python keeps its caches in the view's own /tmp: its approval
  // covers the modules of its folders, which a cache written beside them
  // would change (and a cache planted there would run unseen).
  if (confined) env_entries.push_back(std::string(kPycachePrefix) + "=/tmp/python-caches");
  std::vector<char*> envp;
  for (std::string& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::optional<std::string> cwd;
  if (record.cwd && !trim_text(*record.cwd).empty()) cwd = *record.cwd;

  OwnedFd in_r, in_w, out_r, out_w, err_r, err_w, wake_r, wake_w;
  if (!make_cloexec_pipe(in_r, in_w)) return make_error("stdio server stdin unavailable");
  if (!make_cloexec_pipe(out_r, out_w)) return make_error("stdio server stdout unavailable");
  if (!make_cloexec_pipe(err_r, err_w) || !make_cloexec_pipe(wake_r, wake_w))
    return start_failure(errno_error_text(errno));
  // A confined server the user let use the network shares this machine's,
  // so it may not listen (it could otherwise take the port of a server of
  // the user's that is down and be handed that server's token) nor reach a
  // local socket of the session: `sandboxed_command` set `network_only`.
  pid_t server = 0;
  auto spawned = spawn_in_own_process_group(argv, in_r.fd, out_w.fd, err_w.fd, cwd, envp.data(), options, &server);
  if (!spawned.ok()) return start_failure(spawned.error());
  in_r.reset();
  out_w.reset();
  err_w.reset();
  auto connection = std::make_unique<StdioConnection>(record.name, confined, confined_with_network, spawned.value(),
                                                      server, in_w.fd, out_r.fd, err_r.fd, wake_r.fd, wake_w.fd);
  in_w.fd = out_r.fd = err_r.fd = wake_r.fd = wake_w.fd = -1;
  return std::unique_ptr<McpConnection>(std::move(connection));
}

}  // namespace zarvo
