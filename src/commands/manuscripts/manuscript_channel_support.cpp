// Shared pieces of the manuscript channels.
#include "commands/manuscripts/manuscript_channel_support.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/atomic_file.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

Json manuscript_refusal(std::string_view text) { return Json{{"error", std::string(text)}, {"success", false}}; }

Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return ok_status();
  return Error{std::error_code(errno, std::generic_category()).message()};
}

Result<std::string> read_manuscript_text(const std::filesystem::path& path) {
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(path, kMaxManuscriptReadBytes));
  if (!is_valid_utf8(text)) return Error{"stream did not contain valid UTF-8"};
  return text;
}

bool entry_present(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

Status claim_new_file_at(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return Error{std::error_code(errno, std::generic_category()).message()};
  ::close(fd);
  return ok_status();
}

}  // namespace zarvo
