// The log writer thread: appends, rotates, compresses and prunes. Every file
// error stays here: the record concerned is dropped and the thread goes on.
#include "logging/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/time_ids.h"
#include "logging/log_archive_entry.h"

namespace zarvo {

bool LogQueue::push(AppLogRecord record) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    records_.push_back(std::move(record));
  }
  ready_.notify_one();
  return true;
}

bool LogQueue::pop(AppLogRecord& out) {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !records_.empty(); });
  if (records_.empty()) return false;
  out = std::move(records_.front());
  records_.pop_front();
  ++in_flight_;
  return true;
}

void LogQueue::done_one() {
  {
    std::lock_guard lock(mutex_);
    if (in_flight_ > 0) --in_flight_;
  }
  idle_.notify_all();
}

void LogQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

bool LogQueue::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [&] { return records_.empty() && in_flight_ == 0; });
}

LogSender::LogSender(std::shared_ptr<LogQueue> queue) : queue_(queue), closer_(std::make_shared<Closer>()) {
  closer_->queue = std::move(queue);
}

bool LogSender::send(AppLogRecord record) const { return queue_ && queue_->push(std::move(record)); }

namespace fs = std::filesystem;

fs::path current_log_path(const fs::path& data_dir, std::string_view channel) {
  return data_dir / "logs" / "current" / (std::string(channel) + ".ndjson");
}

fs::path log_archive_dir(const fs::path& data_dir) { return data_dir / "logs" / "archive"; }

Result<std::string> compress_zstd(std::string_view bytes, int level) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  size_t written = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), level);
  if (ZSTD_isError(written)) return Error{ZSTD_getErrorName(written)};
  out.resize(written);
  return out;
}

namespace {

bool read_whole_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Log files are the user's alone: they quote the user's chats and paths.
constexpr mode_t kLogFileMode = 0600;

bool write_whole_file(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kLogFileMode);
  if (fd < 0) return false;
  bool written = write_all_to_fd(fd, bytes).ok();
  return ::close(fd) == 0 && written;
}

// The uncompressed archive path of a rotation now. Two rotations of one
// channel within a millisecond would share a name and the second would
// replace the first archive, so the stamp moves past names already taken.
fs::path fresh_archive_path(const fs::path& dir, std::string_view channel) {
  int64_t millis = now_millis();
  std::error_code ec;
  while (true) {
    std::string stem = std::string(channel) + "-" + std::to_string(millis) + ".ndjson";
    if (!fs::exists(dir / stem, ec) && !fs::exists(dir / (stem + ".zst"), ec)) return dir / stem;
    ++millis;
  }
}

void prune_archives(const fs::path& dir, std::string_view channel, uint64_t keep) {
  std::vector<LogArchiveMatch> entries;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    if (auto match = log_archive_entry(*it, channel)) entries.push_back(std::move(*match));
  }
  // Equal times fall back to the name, which carries the rotation's stamp.
  std::sort(entries.begin(), entries.end(), [](const LogArchiveMatch& a, const LogArchiveMatch& b) {
    if (a.modified != b.modified) return a.modified < b.modified;
    return a.path.filename() < b.path.filename();
  });
  size_t excess = entries.size() > keep ? entries.size() - keep : 0;
  for (size_t i = 0; i < excess; ++i) fs::remove(entries[i].path, ec);
}

// Steps a to f of a rotation; false when one of a to d failed.
bool rotate_log_file(const fs::path& data_dir, const fs::path& current, std::string_view channel, uint64_t keep) {
  fs::path dir = log_archive_dir(data_dir);
  fs::path archive = fresh_archive_path(dir, channel);
  std::error_code ec;
  fs::rename(current, archive, ec);
  if (ec) return false;
  std::string bytes;
  if (!read_whole_file(archive, bytes)) return false;
  auto packed = compress_zstd(bytes, 3);
  if (!packed.ok()) return false;
  fs::path zst = archive;
  zst += ".zst";
  if (!write_whole_file(zst, *packed)) return false;
  fs::remove(archive, ec);
  prune_archives(dir, channel, keep);
  return true;
}

// The current file of one channel, kept open between records. Its size is
// counted as lines are written; once a second the path is looked at again, so
// a file moved or deleted from outside is opened anew.
struct OpenLogFile {
  int fd = -1;
  uint64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::chrono::steady_clock::time_point checked;

  void close_file() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  bool open_file(const fs::path& path) {
    close_file();
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kLogFileMode);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      close_file();
      return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    device = info.st_dev;
    inode = info.st_ino;
    checked = std::chrono::steady_clock::now();
    return true;
  }

  // Still the file at `path`? Looked at no more than once a second.
  bool still_current(const fs::path& path) {
    auto now = std::chrono::steady_clock::now();
    if (now - checked < std::chrono::seconds(1)) return true;
    checked = now;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
  }
};

void append_record(const fs::path& data_dir, OpenLogFile& file, std::string_view channel, const AppLogRecord& record,
                   uint64_t limit, uint64_t keep) {
  fs::path path = current_log_path(data_dir, channel);
  if (file.fd >= 0 && !file.still_current(path)) file.close_file();
  if (file.fd < 0 && !file.open_file(path)) return;
  if (file.size >= limit) {
    file.close_file();
    if (!rotate_log_file(data_dir, path, channel, keep)) return;
    if (!file.open_file(path)) return;
  }
  std::string line = log_record_line(record);
  line.push_back('\n');
  if (write_all_to_fd(file.fd, line).ok()) {
    file.size += line.size();
  } else {
    // Opened again for the next record.
    file.close_file();
  }
}

}  // namespace

void write_log_files(const fs::path& data_dir, const LogSettings& settings, LogQueue& queue) {
  if (create_private_dirs(data_dir / "logs" / "current").ok()) (void)create_private_dirs(log_archive_dir(data_dir));
  const uint64_t limit = std::max<uint64_t>(settings.max_file_mb, 1) * 1048576ull;
  const uint64_t keep = std::max<uint64_t>(settings.archive_keep_per_channel, 1);
  std::map<std::string, OpenLogFile, std::less<>> files;
  AppLogRecord record;
  while (queue.pop(record)) {
    std::string_view channel = log_channel_of(record.source);
    auto it = files.find(channel);
    if (it == files.end()) it = files.emplace(std::string(channel), OpenLogFile{}).first;
    append_record(data_dir, it->second, channel, record, limit, keep);
    queue.done_one();
  }
  for (auto& [channel, file] : files) file.close_file();
}

LogWriterHandle spawn_log_writer(fs::path data_dir, LogSettings settings) {
  auto queue = std::make_shared<LogQueue>();
  LogWriterHandle handle;
  handle.sender = LogSender(queue);
  // The thread holds the queue itself, not a sender, so dropping the last
  // sender closes the queue and ends the thread.
  handle.thread =
      std::make_shared<std::thread>([queue, data_dir = std::move(data_dir), settings = std::move(settings)] {
        write_log_files(data_dir, settings, *queue);
      });
  return handle;
}

}  // namespace zarvo
