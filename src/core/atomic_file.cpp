// Whole-file writes through a temporary file, fsync and rename.
#include "core/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "core/temporary_folders_seen.h"

namespace zarvo {

namespace {
Error errno_error() { return Error{errno_error_text(errno)}; }
}  // namespace

Status write_all_to_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok_status();
}

namespace {

// Writes the vectors whole, retrying interrupted and partial writes.
Status write_vectors_to_fd(int fd, std::vector<iovec>& vectors) {
  size_t next = 0;
  while (next < vectors.size()) {
    const int count = static_cast<int>(std::min<size_t>(vectors.size() - next, static_cast<size_t>(IOV_MAX)));
    ssize_t n = ::writev(fd, vectors.data() + next, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    if (n == 0) return Error{errno_error_text(EIO)};
    auto written = static_cast<size_t>(n);
    while (next < vectors.size() && written >= vectors[next].iov_len) written -= vectors[next++].iov_len;
    if (written > 0) {
      vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + written;
      vectors[next].iov_len -= written;
    }
  }
  vectors.clear();
  return ok_status();
}

// Pieces shorter than this are copied into the gathering buffer; longer
// ones are handed to the system as they are.
constexpr size_t kGatheredPieceBytes = 16 * 1024;
constexpr size_t kGatherBufferBytes = 256 * 1024;
// Each run of this many bytes written is sent on to the disk at once.
constexpr size_t kWritebackRunBytes = 4 * 1024 * 1024;

// Writes pieces to a file in order. The short ones (the element texts and
// separators of a list's file, hundreds of thousands of them for a long
// list) are gathered into a buffer of the thread's, reused from write to
// write, so the system copies a few long runs instead of one short vector
// after another, which costs about a third more for the same bytes. Each
// run of kWritebackRunBytes is sent on to the disk as soon as it is
// written, so a long file is mostly on its way there by the time it is
// flushed, instead of the whole of it waiting for the flush; the flush
// itself is the caller's, as before.
class PieceWriter {
 public:
  explicit PieceWriter(int fd) : fd_(fd) {
    thread_local std::unique_ptr<char[]> gather;
    if (!gather) gather = std::make_unique<char[]>(kGatherBufferBytes);
    gather_ = gather.get();
  }

  Status add(std::string_view piece) {
    if (piece.size() >= kGatheredPieceBytes) return add_as_is(piece);
    while (!piece.empty()) {
      if (used_ == kGatherBufferBytes)
        if (auto st = flush(); !st.ok()) return st;
      const size_t take = std::min(piece.size(), kGatherBufferBytes - used_);
      char* at = gather_ + used_;
      std::memcpy(at, piece.data(), take);
      push(at, take);
      used_ += take;
      piece.remove_prefix(take);
    }
    return ok_status();
  }

  Status flush() {
    ZARVO_TRY_STATUS(write_vectors_to_fd(fd_, vectors_));
    written_ += pending_;
    pending_ = 0;
    used_ = 0;
    if (written_ - sent_ >= kWritebackRunBytes) {
      // Only a head start: a file system without it is flushed all the same.
      (void)::sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_),
                              SYNC_FILE_RANGE_WRITE);
      sent_ = written_;
    }
    return ok_status();
  }

 private:
  Status add_as_is(std::string_view piece) {
    while (!piece.empty()) {
      const size_t take = std::min(piece.size(), kWritebackRunBytes);
      push(piece.data(), take);
      piece.remove_prefix(take);
      if (pending_ >= kWritebackRunBytes || vectors_.size() >= static_cast<size_t>(IOV_MAX))
        if (auto st = flush(); !st.ok()) return st;
    }
    return ok_status();
  }

  // Bytes that follow the last vector's lengthen it.
  void push(const char* at, size_t size) {
    if (!vectors_.empty() && static_cast<const char*>(vectors_.back().iov_base) + vectors_.back().iov_len == at)
      vectors_.back().iov_len += size;
    else vectors_.push_back(iovec{const_cast<char*>(at), size});
    pending_ += size;
  }

  int fd_;
  char* gather_ = nullptr;
  size_t used_ = 0;
  std::vector<iovec> vectors_;
  // Bytes in vectors_, written to the file, and sent on to the disk.
  size_t pending_ = 0;
  size_t written_ = 0;
  size_t sent_ = 0;
};

Status write_pieces_to_fd(int fd, std::span<const std::string_view> pieces) {
  PieceWriter writer(fd);
  for (std::string_view piece : pieces)
    if (auto st = writer.add(piece); !st.ok()) return st;
  return writer.flush();
}

}  // namespace

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes, int mode) {
  return write_file_synced(path, std::span<const std::string_view>(&bytes, 1), mode);
}

// From this size on, a file's blocks are reserved in one call before it is
// written: the file system then takes one extent for it instead of placing
// every page on its own while the file is written and flushed, which for a
// file of megabytes (the session index of a long history) is most of the
// cost of the write.
constexpr size_t kReserveBlocksFrom = 64 * 1024;

Status write_file_synced(const std::filesystem::path& path, std::span<const std::string_view> pieces, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errno_error();
  size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  // Only a saving: a file system without it writes the file all the same
  // (the plain call, which never falls back to writing zeros first).
  if (total >= kReserveBlocksFrom) (void)::fallocate(fd, 0, 0, static_cast<off_t>(total));
  if (auto st = write_pieces_to_fd(fd, pieces); !st.ok()) {
    ::close(fd);
    return st;
  }
  if (::fsync(fd) != 0) {
    Error e = errno_error();
    ::close(fd);
    return e;
  }
  if (::close(fd) != 0) return errno_error();
  return ok_status();
}

namespace {

// The folders temporary names were made in (bounded: a long run that writes
// into ever new folders stops noting them).
constexpr size_t kFoldersNotedAtMost = 4096;
std::mutex& noted_folders_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<std::filesystem::path>& noted_folders() {
  static auto* folders = new std::set<std::filesystem::path>;
  return *folders;
}
void note_temporary_folder(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> hold(noted_folders_lock());
  if (noted_folders().size() < kFoldersNotedAtMost) noted_folders().insert(folder.lexically_normal());
}

}  // namespace

std::vector<std::filesystem::path> folders_given_temporaries() {
  std::lock_guard<std::mutex> hold(noted_folders_lock());
  return {noted_folders().begin(), noted_folders().end()};
}

std::filesystem::path temporary_path_beside(const std::filesystem::path& target) {
  static std::atomic<unsigned long> counter{0};
  note_temporary_folder(target.parent_path());
  const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  std::string name = target.filename().string();
  if (name.size() + suffix.size() > kMaxFileNameBytes) {
    size_t end = kMaxFileNameBytes - suffix.size();
    // Back to the start of the character the cut would split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
  }
  return target.parent_path() / (name + suffix);
}

std::filesystem::path download_part_in(const std::filesystem::path& folder, std::string_view stem) {
  static std::atomic<long long> last{0};
  const long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  long long previous = last.load();
  long long next = 0;
  do {
    next = now > previous ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, next));
  note_temporary_folder(folder);
  return folder / ("." + std::string(stem) + ".download-" + std::to_string(next) + ".part");
}

bool download_part_name(std::string_view name) {
  constexpr std::string_view kPart = ".part";
  constexpr std::string_view kDownload = "download-";
  if (!name.ends_with(kPart)) return false;
  std::string_view stem = name.substr(0, name.size() - kPart.size());
  size_t at = stem.rfind(kDownload);
  if (at == std::string_view::npos) return false;
  std::string_view digits = stem.substr(at + kDownload.size());
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<long> temporary_name_writer(std::string_view name) {
  size_t tmp = name.rfind(".tmp-");
  if (tmp == std::string_view::npos || tmp == 0) return std::nullopt;
  std::string_view rest = name.substr(tmp + 5);
  size_t dash = rest.find('-');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
    return std::nullopt;
  return std::stol(std::string(rest.substr(0, dash)));
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, int mode) {
  return write_file_atomic(target, std::span<const std::string_view>(&bytes, 1), mode);
}

namespace {

thread_local NewFilesSyncedTogether* t_new_files_batch = nullptr;

Status write_file_unsynced(const std::filesystem::path& path, std::span<const std::string_view> pieces, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errno_error();
  if (auto st = write_pieces_to_fd(fd, pieces); !st.ok()) {
    ::close(fd);
    return st;
  }
  if (::close(fd) != 0) return errno_error();
  return ok_status();
}

}  // namespace

NewFilesSyncedTogether::NewFilesSyncedTogether(Flush flush) : previous_(t_new_files_batch), flush_(flush) {
  t_new_files_batch = this;
}

NewFilesSyncedTogether::~NewFilesSyncedTogether() { (void)sync(); }

namespace {

// A folder's names flushed, or (`whole_file_system`) everything on the file
// system it is on.
Status sync_folder(const std::filesystem::path& folder, bool whole_file_system) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_error();
  const int done = whole_file_system ? ::syncfs(fd) : ::fsync(fd);
  Status synced = done == 0 ? ok_status() : Status(errno_error());
  ::close(fd);
  return synced;
}

// More new files than this in one each_file batch are flushed one by one.
constexpr size_t kKeptFilesAtMost = 512;

}  // namespace

Status sync_folder_entries(const std::filesystem::path& folder) { return sync_folder(folder, false); }

Status NewFilesSyncedTogether::sync() {
  if (!active_) return ok_status();
  active_ = false;
  if (t_new_files_batch == this) t_new_files_batch = previous_;
  if (owed_ == 0) return ok_status();
  owed_ = 0;
  if (flush_ == Flush::file_system) return sync_folder(folder_, true);
  // Each file's bytes (on their way to the disk since each was written),
  // then the names in each folder.
  Status synced = ok_status();
  for (int fd : kept_) {
    if (::fdatasync(fd) != 0 && synced.ok()) synced = errno_error();
    ::close(fd);
  }
  kept_.clear();
  for (const std::filesystem::path& folder : folders_)
    if (Status done = sync_folder(folder, false); !done.ok() && synced.ok()) synced = done;
  folders_.clear();
  return synced;
}

NewFilesSyncedTogether* NewFilesSyncedTogether::defer(const std::filesystem::path& target) {
  NewFilesSyncedTogether* batch = t_new_files_batch;
  if (!batch || !batch->active_) return nullptr;
  if (batch->flush_ == Flush::each_file && batch->kept_.size() >= kKeptFilesAtMost) return nullptr;
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0 || errno != ENOENT) return nullptr;
  if (batch->folder_.empty()) batch->folder_ = target.has_parent_path() ? target.parent_path() : ".";
  ++batch->deferred_;
  ++batch->owed_;
  return batch;
}

void NewFilesSyncedTogether::keep_file(int fd, const std::filesystem::path& target) {
  kept_.push_back(fd);
  std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(std::move(folder));
}

namespace {

// A new file's bytes written and sent on to the disk, its descriptor left
// open for the batch's flush.
Result<int> write_file_started(const std::filesystem::path& path, std::span<const std::string_view> pieces, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errno_error();
  if (auto st = write_pieces_to_fd(fd, pieces); !st.ok()) {
    ::close(fd);
    return Error{st.error()};
  }
  // Only a head start: the batch's flush waits for the bytes all the same.
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return fd;
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& target, std::span<const std::string_view> pieces, int mode) {
  const std::filesystem::path temp_path = temporary_path_beside(target);
  NewFilesSyncedTogether* batch = NewFilesSyncedTogether::defer(target);
  if (batch && batch->keeps_files()) {
    auto fd = write_file_started(temp_path, pieces, mode);
    if (!fd.ok()) {
      ::unlink(temp_path.c_str());
      return Error{fd.error()};
    }
    if (::rename(temp_path.c_str(), target.c_str()) != 0) {
      Error e = errno_error();
      ::close(*fd);
      ::unlink(temp_path.c_str());
      return e;
    }
    batch->keep_file(*fd, target);
    return ok_status();
  }
  if (auto st = batch ? write_file_unsynced(temp_path, pieces, mode) : write_file_synced(temp_path, pieces, mode);
      !st.ok()) {
    ::unlink(temp_path.c_str());
    return st;
  }
  if (::rename(temp_path.c_str(), target.c_str()) != 0) {
    Error e = errno_error();
    ::unlink(temp_path.c_str());
    return e;
  }
  return ok_status();
}

StagedReplacement::~StagedReplacement() { discard(); }

StagedReplacement::StagedReplacement(StagedReplacement&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)) {
  other.temporary_.clear();
}

StagedReplacement& StagedReplacement::operator=(StagedReplacement&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
  }
  return *this;
}

void StagedReplacement::discard() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

Result<StagedReplacement> StagedReplacement::stage(const std::filesystem::path& target, std::string_view bytes,
                                                   int mode) {
  StagedReplacement staged;
  staged.target_ = target;
  staged.temporary_ = temporary_path_beside(target);
  // Even a failed write may have made the file: `staged` removes it.
  ZARVO_TRY_STATUS(write_file_synced(staged.temporary_, bytes, mode));
  return staged;
}

Status StagedReplacement::commit() {
  assert(!temporary_.empty() && "commit of a replacement that is not staged");
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Error e = errno_error();
    discard();
    return e;
  }
  temporary_.clear();
  return ok_status();
}

Result<std::string> read_file_text(const std::filesystem::path& path, uint64_t max_bytes) {
  // Opened without blocking, so a named pipe under the file's name cannot
  // hold the caller; what is not a regular file is refused before any read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno_error();
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    Error e = errno_error();
    ::close(fd);
    return e;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Error{path.string() + " is not a regular file"};
  }
  auto too_large = [&] { return Error{path.string() + " is larger than " + std::to_string(max_bytes) + " bytes"}; };
  if (static_cast<uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return too_large();
  }
  std::string text;
  text.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error e = errno_error();
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      return too_large();
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

ReplacedFileHold::ReplacedFileHold(const std::filesystem::path& target)
    : fd_(::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {}

ReplacedFileHold::~ReplacedFileHold() {
  if (fd_ >= 0) ::close(fd_);
}

ReplacedFileHold::ReplacedFileHold(ReplacedFileHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Result<std::filesystem::path> move_aside_corrupt(const std::filesystem::path& path) {
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path aside = path;
  aside += ".corrupt-" + std::to_string(ms);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) return Error{io_error_text(ec)};
  return aside;
}

}  // namespace zarvo
