// A ZIP archive written entry by entry, each entry's file streamed from disk
// (or its bytes taken from memory) through raw Deflate: entries at the root,
// the fixed time 1980-01-01 00:00:00, no permissions, no encryption, UTF-8 flagged names when not
// ASCII, no ZIP64 (an entry or archive of 4 GiB or more is refused) and no
// archive comment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>
#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

// The text the archive writer answers for anything that needs ZIP64.
inline constexpr const char* kZipLargeFileText = "Large file option has not been set";

class ZipWriter {
 public:
  // Creates (or truncates) the archive file.
  static Result<ZipWriter> create(const std::filesystem::path& path);
  // Takes over an already created, empty file (an exclusive create).
  static ZipWriter adopt(int fd);
  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ~ZipWriter();

  // Streams the regular file at `source` into an entry named `name`.
  Status add_file(const std::string& name, const std::filesystem::path& source);
  // Deflates `bytes` held in memory into an entry named `name`.
  Status add_bytes(const std::string& name, std::string_view bytes);
  // Writes the central directory and closes the file; entries written so
  // far form a readable archive.
  Status close();

 private:
  explicit ZipWriter(int fd) : fd_(fd) {}
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t compressed = 0, size = 0, offset = 0;
  };
  // Fills up to `size` bytes; answers the count (0 at the end) or -1 with errno set.
  using ChunkReader = std::function<ssize_t(unsigned char* buffer, size_t size)>;
  Status add_entry(const std::string& name, const ChunkReader& read_chunk);
  Status write_bytes(const void* data, size_t size);
  int fd_ = -1;
  uint64_t position_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace zarvo
