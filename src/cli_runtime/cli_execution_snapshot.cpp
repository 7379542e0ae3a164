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

#include "app_state/store_access.h"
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
    const auto& executions = store_list<CliExecutionRecord>(store);
    auto found = std::find_if(executions.begin(), executions.end(),
                              [&](const CliExecutionRecord& r) { return r.id == execution_id; });
    if (found == executions.end()) return out;
    out.emplace();
    out->execution = *found;
    for (const auto& v : store_list<CliVerificationRecord>(store))
      if (v.execution_id == execution_id) out->verifications.push_back(v);
    for (const auto& e : store_list<CliEscalationRequestRecord>(store)) {
      if (e.execution_id == execution_id && e.status == CliEscalationStatus::kPending) {
        out->pending_escalation = e;
        break;
      }
    }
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

}  // namespace zarvo
