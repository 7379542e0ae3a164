// Reading an account folder's files beneath the folder held open.
#include "accounts/account_file_reads.h"

#include <sys/stat.h>

#include "accounts/account_items.h"
#include "helpers/held_file_start.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A UTF-8 character takes at most this many bytes.
constexpr uint64_t kMostCharBytes = 4;

void leave_out(AccountFileReads& reads, const fs::path& inner, std::string reason) {
  reads.left_out.push_back({inner.generic_string(), std::move(reason)});
}

// A start cut inside a character loses that character's bytes.
void drop_cut_character(std::string& bytes) {
  const size_t size = bytes.size();
  for (size_t back = 1; back <= kMostCharBytes && back <= size; ++back) {
    const unsigned char c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (length > back) bytes.resize(size - back);
    return;
  }
}

std::string utf8_or_left_out(AccountFileReads& reads, const fs::path& inner, Result<std::optional<std::string>> read) {
  if (!read) {
    leave_out(reads, inner, read.error());
    return {};
  }
  if (!*read) return {};
  if (!is_valid_utf8(**read)) {
    leave_out(reads, inner, "不是 UTF-8 文本: " + reads.folder.shown(inner).string());
    return {};
  }
  return std::move(**read);
}

}  // namespace

std::string account_text(AccountFileReads& reads, const fs::path& inner, uint64_t at_most) {
  return utf8_or_left_out(reads, inner, reads.folder.read_file(inner, at_most));
}

std::string account_text_start(AccountFileReads& reads, const fs::path& inner, size_t chars) {
  Result<std::optional<std::string>> read =
      read_held_file_start(reads.folder, inner, (static_cast<uint64_t>(chars) + 1) * kMostCharBytes);
  if (read && *read) drop_cut_character(**read);
  return utf8_or_left_out(reads, inner, std::move(read));
}

std::optional<Json> account_json(AccountFileReads& reads, const fs::path& inner, uint64_t at_most) {
  Result<std::optional<std::string>> read = reads.folder.read_file(inner, at_most);
  if (!read) {
    leave_out(reads, inner, read.error());
    return std::nullopt;
  }
  if (!*read) return std::nullopt;
  return parse_json_value(**read);
}

std::vector<AccountJsonItem> account_json_items(AccountFileReads& reads, const fs::path& inner) {
  std::vector<AccountJsonItem> items;
  Result<std::vector<FolderEntry>> entries = reads.folder.entries(inner);
  if (!entries) {
    if (entries.error_kind() != ErrorKind::NotFound) leave_out(reads, inner, entries.error());
    return items;
  }
  for (const FolderEntry& entry : *entries) {
    if (!has_json_extension(entry.name)) continue;
    const fs::path file = inner / entry.name;
    // A pipe or a folder under such a name is no item; a link is named.
    if (!S_ISREG(entry.info.st_mode) && !S_ISLNK(entry.info.st_mode)) continue;
    std::optional<Json> value = account_json(reads, file);
    if (!value) continue;
    std::string stem = fs::path(entry.name).stem().string();
    items.push_back({is_valid_utf8(stem) ? std::move(stem) : std::string(), std::move(*value)});
  }
  return items;
}

Json left_out_json(const std::vector<LeftOutFile>& left_out) {
  Json list = Json::array();
  for (const LeftOutFile& file : left_out) list.push_back(Json{{"file", file.file}, {"reason", file.reason}});
  return list;
}

}  // namespace zarvo
