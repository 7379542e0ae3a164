// A ZIP archive opened from a file or from bytes in memory (libzip), read
// entry by entry with caps on what an entry and the whole archive may
// inflate to: declared sizes are not trusted, and nothing is written to disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

struct zip;

namespace zarvo {

// What one archive may inflate to in all, entries of every kind together.
inline constexpr uint64_t kZipArchiveInflateLimit = uint64_t{256} << 20;
// What one XML part of an Office document may inflate to.
inline constexpr uint64_t kOfficePartLimit = uint64_t{64} << 20;

struct ZipEntryInfo {
  std::string name;  // as stored (UTF-8, legacy names converted)
  bool is_folder = false;
  std::optional<uint64_t> declared_size;
};

inline constexpr const char* kOfficePartTooLarge = "document part larger than 64 MiB";
inline constexpr const char* kArchiveTooLarge = "archive inflates to more than 256 MiB";
// True for the two errors of the inflate caps.
bool is_inflate_limit_error(const std::string& error);

// libzip's text for one of its error codes (an open's failure).
std::string zip_error_code_text(int code);

class ZipArchive {
 public:
  static Result<ZipArchive> open_file(const std::filesystem::path& path);
  // Keeps its own copy of the bytes.
  static Result<ZipArchive> open_bytes(std::string bytes);
  // An archive held in an entry of `outer` (a document inside a ZIP): what
  // it inflates counts against the outer archive's limit, so nesting never
  // multiplies what one archive may inflate to.
  static Result<ZipArchive> open_nested(std::string bytes, const ZipArchive& outer);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  uint64_t entry_count() const;
  Result<ZipEntryInfo> entry_info(uint64_t index) const;
  // Index of the entry with exactly this name, none when there is none.
  std::optional<uint64_t> locate(std::string_view name) const;
  std::vector<std::string> entry_names() const;
  // The entry's bytes, read to at most `cap` + 1 bytes; `too_large` when
  // the entry holds more than `cap`. Fails once the archive has inflated
  // more than kZipArchiveInflateLimit in all.
  struct Read {
    std::string bytes;
    bool too_large = false;
  };
  Result<Read> read_entry(uint64_t index, uint64_t cap);

 private:
  ZipArchive() = default;
  zip* archive_ = nullptr;
  std::unique_ptr<std::string> bytes_;
  // What this archive (and every archive nested in it) has inflated.
  std::shared_ptr<uint64_t> inflated_ = std::make_shared<uint64_t>(0);
};

}  // namespace zarvo
