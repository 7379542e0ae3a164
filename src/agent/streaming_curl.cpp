// The curl child of a streamed request: start, event reading, finish.
#include "agent/streaming_curl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "agent/streaming_curl_lines.h"
#include "app_state/app_state.h"
#include "app_state/streaming_curl_children.h"
#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/sidecar_programs.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "http_utils/curl_command.h"
#include "http_utils/http_helpers.h"
#include "llm_transport/chat_runtime_entries.h"
#include "logging/host_log.h"

extern char** environ;

namespace zarvo {

namespace {

// How often a wait for output looks at the session's cancel mark, so a
// cancel ends the request even when its kill could not reach the child.
constexpr int kCancelPollMs = 200;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct PipeFds {
  int read = -1;
  int write = -1;
  ~PipeFds() {
    close_fd(read);
    close_fd(write);
  }
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
};

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{errno_error_text(errno)};
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status{};
}

// Waits for the child's exit; after `grace_ms` (-1: no limit) the group is
// killed and waited for. The caller holds the child's lock.
Result<int> reap_curl_process(CurlProcess& process, int grace_ms) {
  int status = 0;
  if (grace_ms >= 0) {
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0));
    if (pidfd >= 0) {
      pollfd pfd{pidfd, POLLIN, 0};
      while (::poll(&pfd, 1, grace_ms) < 0 && errno == EINTR) {
      }
      ::close(pidfd);
    } else {
      for (int waited = 0; waited < grace_ms; waited += 10) {
        pid_t done = ::waitpid(process.pid, &status, WNOHANG);
        if (done == process.pid) {
          process.reaped = true;
          return status;
        }
        if (done < 0 && errno != EINTR) break;
        ::usleep(10 * 1000);
      }
    }
    pid_t done = ::waitpid(process.pid, &status, WNOHANG);
    if (done == process.pid) {
      process.reaped = true;
      return status;
    }
    kill_curl_process(process);
  }
  while (::waitpid(process.pid, &status, 0) < 0) {
    if (errno != EINTR) {
      int err = errno;
      process.reaped = true;
      return Error{errno_error_text(err)};
    }
  }
  process.reaped = true;
  return status;
}

std::string curl_exit_status_text(int status) {
  if (WIFEXITED(status)) return "exit code: " + std::to_string(WEXITSTATUS(status));
  return "signal: " + std::to_string(WTERMSIG(status));
}

}  // namespace

class StreamingCurlChild {
 public:
  std::shared_ptr<SharedCurlChild> process;
  std::optional<CurlWorkDir> work_dir;
  int stdout_fd = -1;
  std::optional<FdLineReader> reader;
  std::thread stderr_thread;
  std::string stderr_text;
  StreamingCurlLineState lines;
  std::optional<std::string> session_id;
  std::string url;
  std::string runtime_mode;
  std::string model;
  bool finished = false;
  // The state it was registered in; it outlives every turn.
  const AppState* state = nullptr;

  ~StreamingCurlChild() {
    close_fd(stdout_fd);
    if (stderr_thread.joinable()) stderr_thread.join();
  }
};

void StreamingCurlChildDeleter::operator()(StreamingCurlChild* child) const {
  if (!child) return;
  if (!child->finished && child->process) {
    // Abandoned after a read or parse failure: nobody reads this answer any
    // more, so the child is ended now rather than left to run and linger.
    if (child->session_id && child->state)
      unregister_streaming_curl_child(*child->state, *child->session_id, child->process);
    close_fd(child->stdout_fd);
    (void)child->process->with([](CurlProcess& process) {
      kill_curl_process(process);
      (void)reap_curl_process(process, -1);
    });
  }
  delete child;
}

std::vector<std::string> streaming_curl_argv(const std::string& program, const std::string& config_path) {
  // -q first: no ~/.curlrc. A transfer that stalls (under one byte a second
  // for five minutes) ends instead of holding the turn forever.
  return {program,
          "-q",
          "-sS",
          "-N",
          "--connect-timeout",
          std::to_string(kCurlConnectTimeoutSeconds),
          "--speed-limit",
          "1",
          "--speed-time",
          "300",
          "-X",
          "POST",
          "-K",
          config_path,
          "--data-binary",
          "@-",
          "-w",
          kCurlStatusWriteOut};
}

std::string mask_url_key_parameter(const std::string& url) {
  size_t query = url.find('?');
  if (query == std::string::npos) return url;
  std::string out = url.substr(0, query + 1);
  size_t pos = query + 1;
  while (pos <= url.size()) {
    size_t amp = url.find('&', pos);
    size_t end = amp == std::string::npos ? url.size() : amp;
    std::string_view param(url.data() + pos, end - pos);
    if (param.starts_with("key=")) out += "key=***";
    else out += param;
    if (amp == std::string::npos) break;
    out.push_back('&');
    pos = amp + 1;
  }
  return out;
}

std::string streaming_curl_error_output(const StreamingCurlChild& child) {
  return output_excerpt(trim_view(child.stderr_text));
}

bool chat_generation_cancelled(const AppState& state, const std::optional<std::string>& session_id) {
  return session_id && chat_runtime_status(state, *session_id);
}

Result<StreamingCurlHandle> start_streaming_curl(const AppState& state, const StreamingCurlRequest& request) {
  ignore_sigpipe_once();
  StreamingCurlHandle child(new StreamingCurlChild());
  child->session_id = request.session_id;
  child->state = &state;
  child->url = request.url;
  child->runtime_mode = request.runtime_mode;
  child->model = request.model;

  const char* path_env = std::getenv("PATH");
  auto program = find_program_on_path(path_env ? path_env : "", "curl");
  if (!program) {
    if (program.error_kind() == ErrorKind::Refused) return std::move(program).take_error();
    return Error{errno_error_text(ENOENT)};
  }

  ZARVO_TRY_ASSIGN(auto dir, CurlWorkDir::create("zarvo-stream-"));
  child->work_dir.emplace(std::move(dir));
  std::vector<std::string> headers{"Content-Type: application/json"};
  headers.insert(headers.end(), request.extra_headers.begin(), request.extra_headers.end());
  ZARVO_TRY_ASSIGN(auto config, write_curl_request_config(child->work_dir->path(), request.url, headers));

  PipeFds in, out, err;
  if (!in.open() || !out.open() || !err.open()) return Error{errno_error_text(errno)};

  ZARVO_TRY_ASSIGN(pid_t pid, spawn_in_own_process_group(streaming_curl_argv(program->string(), config.string()),
                                                         in.read, out.write, err.write, std::nullopt, environ));
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);

  child->process = make_shared_curl_child(pid);
  child->stdout_fd = std::exchange(out.read, -1);
  child->reader.emplace(child->stdout_fd);
  if (request.session_id) register_streaming_curl_child(state, *request.session_id, child->process);

  int err_fd = std::exchange(err.read, -1);
  try {
    child->stderr_thread = std::thread([err_fd, text = &child->stderr_text] {
      char buffer[8192];
      while (true) {
        ssize_t n = ::read(err_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text->append(buffer, static_cast<size_t>(n));
      }
      ::close(err_fd);
    });
  } catch (const std::system_error& e) {
    ::close(err_fd);
    if (request.session_id) unregister_streaming_curl_child(state, *request.session_id, child->process);
    return Error{std::string("streaming curl stderr reader could not start: ") + e.what()};
  }

  // curl reads the whole body before it connects; a curl that ended early
  // makes this write fail, and its own error is what finishing reports.
  (void)write_all(in.write, json_compact_text(request.body));
  close_fd(in.write);
  return child;
}

Result<std::optional<std::string>> next_sse_event(const AppState& state, StreamingCurlChild& child) {
  while (true) {
    if (chat_generation_cancelled(state, child.session_id)) {
      (void)child.process->with([](CurlProcess& process) { kill_curl_process(process); });
    }
    ZARVO_TRY_ASSIGN(auto line, child.reader->read_line(child.session_id ? kCancelPollMs : -1));
    if (!line) continue;
    if (line->empty()) return std::optional<std::string>();
    ZARVO_TRY_ASSIGN(auto event, take_streaming_curl_line(child.lines, *line));
    if (event) return event;
  }
}

Status finish_streaming_curl(const AppState& state, StreamingCurlChild& child) {
  child.finished = true;
  if (child.session_id) unregister_streaming_curl_child(state, *child.session_id, child.process);
  // Stopped at the protocol's last event: the rest (the status line at
  // most) is not wanted, and curl must be able to end without a reader.
  bool read_to_end = child.reader->at_end();
  close_fd(child.stdout_fd);
  auto waited =
      child.process->with([](CurlProcess& process) { return reap_curl_process(process, kStreamingCurlExitGraceMs); });
  if (!waited.ok()) return std::move(waited).take_error();
  if (child.stderr_thread.joinable()) child.stderr_thread.join();
  if (!waited->ok()) return std::move(waited).value().take_error();
  int status = waited->value();
  std::string stderr_text = trim_text(child.stderr_text);

  if (chat_generation_cancelled(state, child.session_id)) return Error{kChatGenerationCancelled, ErrorKind::Cancelled};
  // After an early stop curl's end is our doing (it could not write the
  // rest), so only a stream read to its end is judged by curl's exit.
  bool curl_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (read_to_end && !curl_ok) {
    if (!stderr_text.empty()) return Error{output_excerpt(stderr_text)};
    return Error{"curl failed with status " + curl_exit_status_text(status)};
  }
  if (child.lines.http_status && (*child.lines.http_status < 200 || *child.lines.http_status > 299)) {
    std::string body;
    for (size_t i = 0; i < child.lines.body_lines.size(); ++i) {
      if (i > 0) body.push_back('\n');
      body += child.lines.body_lines[i];
    }
    HttpJsonError error = http_json_error_from_response(*child.lines.http_status, body);
    log_trace(state, format_http_error_log("ai-http", "POST", mask_url_key_parameter(child.url), error) +
                         " | runtimeMode=" + child.runtime_mode + " model=" + child.model);
    return Error{format_http_error_message("AI request", error)};
  }
  return Status{};
}

}  // namespace zarvo
