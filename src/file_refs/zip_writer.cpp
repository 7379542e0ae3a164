// The streaming ZIP writer.
#include "file_refs/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/paths.h"

namespace zarvo {

namespace {

constexpr uint32_t kFourGiB = 0xFFFFFFFFu;
constexpr uint16_t kVersion = 20;                           // 2.0: Deflate
constexpr uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr uint16_t kUtf8NameFlag = 1 << 11;
constexpr size_t kChunk = 64 * 1024;

void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint16_t name_flags(const std::string& name) {
  for (unsigned char c : name)
    if (c >= 0x80) return kUtf8NameFlag;
  return 0;
}

// The fixed part shared by local and central headers from "version needed".
void put_entry_fields(std::string& out, const std::string& name, uint32_t crc, uint64_t compressed, uint64_t size) {
  put16(out, kVersion);
  put16(out, name_flags(name));
  put16(out, Z_DEFLATED);
  put16(out, 0);  // 00:00:00
  put16(out, kDosDate1980);
  put32(out, crc);
  put32(out, static_cast<uint32_t>(compressed));
  put32(out, static_cast<uint32_t>(size));
  put16(out, static_cast<uint16_t>(name.size()));
  put16(out, 0);  // no extra field
}

class SourceFile {
 public:
  // Opened without blocking, so a named pipe put in the file's place cannot
  // hold the call; only a regular file is read.
  explicit SourceFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<ZipWriter> ZipWriter::create(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error{errno_error_text(errno)};
  return ZipWriter(fd);
}

ZipWriter ZipWriter::adopt(int fd) { return ZipWriter(fd); }

ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : fd_(other.fd_), position_(other.position_), entries_(std::move(other.entries_)) {
  other.fd_ = -1;
}

ZipWriter::~ZipWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Status ZipWriter::write_bytes(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{errno_error_text(errno)};
    p += n;
    size -= static_cast<size_t>(n);
    position_ += static_cast<uint64_t>(n);
  }
  return ok_status();
}

Status ZipWriter::add_file(const std::string& name, const std::filesystem::path& source) {
  if (fd_ < 0) return Error{"archive is closed"};
  if (name.size() > 0xFFFF) return Error{"archive entry name is too long"};
  if (position_ >= kFourGiB) return Error{kZipLargeFileText};
  SourceFile in(source);
  if (in.fd() < 0) return Error{errno_error_text(errno)};
  struct stat info {};
  if (::fstat(in.fd(), &info) != 0) return Error{errno_error_text(errno)};
  if (!S_ISREG(info.st_mode)) return Error{errno_error_text(EISDIR)};
  if (static_cast<uint64_t>(info.st_size) >= kFourGiB) return Error{kZipLargeFileText};
  ::fcntl(in.fd(), F_SETFL, ::fcntl(in.fd(), F_GETFL) & ~O_NONBLOCK);
  return add_entry(name, [fd = in.fd()](unsigned char* buffer, size_t size) { return ::read(fd, buffer, size); });
}

Status ZipWriter::add_bytes(const std::string& name, std::string_view bytes) {
  if (fd_ < 0) return Error{"archive is closed"};
  if (name.size() > 0xFFFF) return Error{"archive entry name is too long"};
  if (position_ >= kFourGiB || bytes.size() >= kFourGiB) return Error{kZipLargeFileText};
  size_t offset = 0;
  return add_entry(name, [&](unsigned char* buffer, size_t size) {
    size_t take = std::min(size, bytes.size() - offset);
    if (take > 0) std::memcpy(buffer, bytes.data() + offset, take);
    offset += take;
    return static_cast<ssize_t>(take);
  });
}

Status ZipWriter::add_entry(const std::string& name, const ChunkReader& read_chunk) {
  Entry entry{name, 0, 0, 0, position_};
  std::string header;
  put32(header, 0x04034b50);
  put_entry_fields(header, name, 0, 0, 0);
  header += name;
  ZARVO_TRY_STATUS(write_bytes(header.data(), header.size()));

  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return Error{"Deflate could not start"};
  std::vector<unsigned char> input(kChunk), output(kChunk);
  uLong crc = crc32(0, nullptr, 0);
  Status status;
  bool done = false;
  while (!done && status.ok()) {
    ssize_t got = read_chunk(input.data(), input.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      status = Error{errno_error_text(errno)};
      break;
    }
    entry.size += static_cast<uint64_t>(got);
    if (entry.size >= kFourGiB) {
      status = Error{kZipLargeFileText};
      break;
    }
    crc = crc32(crc, input.data(), static_cast<uInt>(got));
    int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = output.data();
      z.avail_out = static_cast<uInt>(output.size());
      int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        status = Error{"Deflate failed"};
        break;
      }
      size_t produced = output.size() - z.avail_out;
      entry.compressed += produced;
      if (entry.compressed >= kFourGiB) {
        status = Error{kZipLargeFileText};
        break;
      }
      status = write_bytes(output.data(), produced);
      if (!status.ok()) break;
      if (rc == Z_STREAM_END) done = true;
    } while (z.avail_out == 0 || (flush == Z_FINISH && !done));
  }
  deflateEnd(&z);
  if (!status.ok()) {
    // Cut the unfinished entry off, so closing still gives a readable archive
    // of the entries before it.
    if (::ftruncate(fd_, static_cast<off_t>(entry.offset)) == 0 &&
        ::lseek(fd_, static_cast<off_t>(entry.offset), SEEK_SET) >= 0)
      position_ = entry.offset;
    return status;
  }
  entry.crc = static_cast<uint32_t>(crc);
  // The sizes are known only now: fill them into the local header.
  std::string sizes;
  put32(sizes, entry.crc);
  put32(sizes, static_cast<uint32_t>(entry.compressed));
  put32(sizes, static_cast<uint32_t>(entry.size));
  if (::pwrite(fd_, sizes.data(), sizes.size(), static_cast<off_t>(entry.offset + 14)) !=
      static_cast<ssize_t>(sizes.size()))
    return Error{errno_error_text(errno)};
  entries_.push_back(std::move(entry));
  return ok_status();
}

Status ZipWriter::close() {
  if (fd_ < 0) return ok_status();
  uint64_t directory_start = position_;
  std::string directory;
  for (const Entry& entry : entries_) {
    put32(directory, 0x02014b50);
    put16(directory, kVersion);  // made by: MS-DOS form, so no permissions are implied
    put_entry_fields(directory, entry.name, entry.crc, entry.compressed, entry.size);
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, static_cast<uint32_t>(entry.offset));
    directory += entry.name;
  }
  if (directory_start + directory.size() >= kFourGiB || entries_.size() > 0xFFFF) {
    ::close(fd_);
    fd_ = -1;
    return Error{kZipLargeFileText};
  }
  auto directory_size = static_cast<uint32_t>(directory.size());
  put32(directory, 0x06054b50);
  put16(directory, 0);
  put16(directory, 0);
  put16(directory, static_cast<uint16_t>(entries_.size()));
  put16(directory, static_cast<uint16_t>(entries_.size()));
  put32(directory, directory_size);
  put32(directory, static_cast<uint32_t>(directory_start));
  put16(directory, 0);  // no comment
  Status status = write_bytes(directory.data(), directory.size());
  if (status.ok() && ::fsync(fd_) != 0) status = Error{errno_error_text(errno)};
  if (::close(fd_) != 0 && status.ok()) status = Error{errno_error_text(errno)};
  fd_ = -1;
  return status;
}

}  // namespace zarvo
