// Loading an execution snapshot: the records are copied under the store
// lock, the log files are read after it is released. Only the end of a log
// is read: a character is at most four bytes, so the last 4 x limit bytes
// always hold the characters asked for, however large the log has grown.
#include "cli_runtime/cli_execution_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <thread>

#include "app_state/store_access.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_store.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// The last `count` characters of `text`.
std::string last_chars(const std::string& text, size_t count) {
  size_t total = text_char_count(text);
  if (total <= count) return text;
  size_t skip = total - count;
  size_t pos = 0;
  while (skip-- > 0) pos += text_char_length_at(text, pos);
  return text.substr(pos);
}

}  // namespace

Result<std::string> read_log_tail(const std::optional<std::string>& path, size_t char_limit) {
  if (!path) return std::string();
  const OpenFile file{::open(path->c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::string();
    return make_error(std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return make_error(std::strerror(errno));
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t window = std::min<uint64_t>(size, static_cast<uint64_t>(char_limit) * 4);
  off_t offset = static_cast<off_t>(size - window);
  std::string bytes(static_cast<size_t>(window), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(file.fd, bytes.data() + got, bytes.size() - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  // A window that starts inside a character would show its tail bytes as
  // replacement characters; start at the next character instead.
  size_t start = 0;
  if (offset > 0)
    while (start < bytes.size() && start < 3 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) ++start;
  return last_chars(utf8_lossy(std::string_view(bytes).substr(start)), char_limit);
}

Result<std::optional<CliExecutionSnapshot>> load_cli_execution_snapshot(const AppState& state,
                                                                        const std::string& execution_id,
                                                                        size_t char_limit) {
  auto copied = with_store(state, [&](const AppStore& store) {
    std::optional<CliExecutionSnapshot> out;
    const CliExecutionRecord* found = find_cli_execution(store, execution_id);
    if (!found) return out;
    out.emplace();
    out->execution = *found;
    for (const auto& v : store_list<CliVerificationRecord>(store))
      if (v.execution_id == execution_id) out->verifications.push_back(v);
    for (const auto& e : store_list<CliEscalationRequestRecord>(store))
      if (e.execution_id == execution_id && (!out->escalation || e.created_at >= out->escalation->created_at))
        out->escalation = e;
    return out;
  });
  ZARVO_TRY_ASSIGN(std::optional<CliExecutionSnapshot> snapshot, std::move(copied));
  if (!snapshot) return snapshot;
  std::stable_sort(snapshot->verifications.begin(), snapshot->verifications.end(),
                   [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
  ZARVO_TRY_ASSIGN(snapshot->stdout_text, read_log_tail(snapshot->execution.stdout_path, char_limit));
  ZARVO_TRY_ASSIGN(snapshot->stderr_text, read_log_tail(snapshot->execution.stderr_path, char_limit));
  return snapshot;
}

Result<std::optional<CliEscalationRequestRecord>> latest_escalation_for_execution(const AppState& state,
                                                                                  const std::string& execution_id) {
  return with_store(state, [&](const AppStore& store) {
    std::optional<CliEscalationRequestRecord> latest;
    for (const auto& e : store_list<CliEscalationRequestRecord>(store))
      if (e.execution_id == execution_id && (!latest || e.created_at >= latest->created_at)) latest = e;
    return latest;
  });
}

Json cli_execution_snapshot_to_value(const CliExecutionSnapshot& snapshot) {
  Json verifications = Json::array();
  for (const auto& v : snapshot.verifications) verifications.push_back(record_to_value(v));
  return Json{{"execution", cli_execution_record_to_value(snapshot.execution)},
              {"stdoutTail", snapshot.stdout_text},
              {"stderrTail", snapshot.stderr_text},
              {"verifications", std::move(verifications)},
              {"escalation",
               snapshot.escalation ? cli_escalation_request_record_to_value(*snapshot.escalation) : Json(nullptr)}};
}

std::string cli_execution_failure_text(const CliExecutionSnapshot& snapshot) {
  const CliExecutionRecord& e = snapshot.execution;
  if (e.status == CliExecutionStatus::kAwaitingEscalation)
    return "cli execution requires escalation before it can continue";
  if (e.verification_status == CliVerificationStatus::kFailed)
    for (const auto& v : snapshot.verifications)
      if (v.status == CliVerificationStatus::kFailed) {
        if (!is_blank(v.summary)) return trim_text(v.summary);
        break;
      }
  if (!is_blank(snapshot.stderr_text)) return trim_text(snapshot.stderr_text);
  if (!is_blank(snapshot.stdout_text)) return trim_text(snapshot.stdout_text);
  switch (e.status) {
    case CliExecutionStatus::kFailed:
      return e.exit_code ? "cli execution failed with exit code " + std::to_string(*e.exit_code)
                         : "cli execution failed";
    case CliExecutionStatus::kCancelled: return "cli execution was cancelled";
    default: {
      static const char* const kNames[] = {"Pending", "AwaitingEscalation", "Running", "Completed",
                                           "Failed",  "Cancelled"};
      return std::string("cli execution did not complete successfully: ") + kNames[static_cast<size_t>(e.status)];
    }
  }
}

Result<CliExecutionSnapshot> cli_execute_and_wait(AppState& state, const CliExecuteRequest& request, size_t char_limit,
                                                  std::chrono::milliseconds foreground_limit) {
  ZARVO_TRY_ASSIGN(CliExecutionRecord record, cli_execute(state, request, foreground_limit));
  if (record.status == CliExecutionStatus::kAwaitingEscalation) {
    ZARVO_TRY_ASSIGN(auto waiting, load_cli_execution_snapshot(state, record.id, char_limit));
    if (!waiting) return make_error("cli execution not found after launch: " + record.id);
    return make_error(cli_execution_failure_text(*waiting));
  }
  // The watcher may complete the run before this poll sees it: the stored
  // record tells when it has ended, whoever completed it.
  while (record.status == CliExecutionStatus::kRunning) {
    ZARVO_TRY_ASSIGN(std::optional<CliExecutionRecord> polled, poll_cli_execution(state, record.id));
    if (polled) break;
    ZARVO_TRY_ASSIGN(std::optional<CliExecutionRecord> stored, find_cli_execution(state, record.id));
    if (!stored) return make_error("cli execution not found after launch: " + record.id);
    if (stored->status != CliExecutionStatus::kRunning) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ZARVO_TRY_ASSIGN(auto snapshot, load_cli_execution_snapshot(state, record.id, char_limit));
  if (!snapshot) return make_error("cli execution not found after completion: " + record.id);
  const CliExecutionRecord& done = snapshot->execution;
  if (done.status == CliExecutionStatus::kFailed || done.status == CliExecutionStatus::kCancelled ||
      done.verification_status == CliVerificationStatus::kFailed)
    return make_error(cli_execution_failure_text(*snapshot));
  return std::move(*snapshot);
}

}  // namespace zarvo
