// Digest of a skill folder's files.
#include "skills/skill_files_fingerprint.h"

#include <algorithm>
#include <vector>

#include "helpers/file_hash.h"

namespace zarvo {

namespace fs = std::filesystem;

std::string skill_files_fingerprint(const fs::path& folder) {
  std::vector<std::string> lines;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(folder, ec))) {
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code st;
      const fs::file_type type = it->symlink_status(st).type();
      if (st || type == fs::file_type::directory) continue;
      std::string line = it->path().lexically_relative(folder).generic_string();
      line.push_back('\0');
      if (type == fs::file_type::regular) {
        Result<std::string> digest = sha256_file_hex(it->path());
        line += digest.ok() ? "file " + *digest : "unreadable " + digest.error();
      } else if (type == fs::file_type::symlink) {
        line += "link " + fs::read_symlink(it->path(), st).generic_string();
      } else {
        line += "other";
      }
      lines.push_back(std::move(line));
    }
  }
  std::sort(lines.begin(), lines.end());
  std::string listing;
  for (const std::string& line : lines) listing += line + '\n';
  return sha256_text_hex(listing);
}

}  // namespace zarvo
