// What the read-link tables share: the plain and the marked texts, a look
// for the mark in a tree that follows no link, and the link planted in place
// of a file or folder of the workspace, to the person's marked copy or to a
// folder of theirs holding it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/workspace.h"
#include "core/result.h"
#include "helpers/text_basics.h"
#include "json/json_write.h"
#include "support/temp_env.h"

namespace zarvo::testing {

// The text the workspace's files hold, and what it reads in the person's copy.
inline constexpr std::string_view kPlain = "plain-words-of-the-workspace";
inline constexpr std::string_view kMark = "the-persons-own-marked-words";

inline std::string answer_text(const Result<Json>& answer) { return answer.ok() ? answer->dump() : answer.error(); }

// The bytes of the regular file at `path`, never through a link (one may be
// exchanged in while it is looked at).
inline std::string bytes_not_through_a_link(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return bytes;
}

// Every regular file below `top` (no link followed) whose bytes hold `text`.
inline std::vector<std::string> files_holding(const std::filesystem::path& top, std::string_view text) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!fs::is_regular_file(it->symlink_status(ec))) continue;
    if (bytes_not_through_a_link(it->path()).find(text) != std::string::npos)
      found.push_back(it->path().lexically_relative(top).string());
  }
  return found;
}

// A copy of the workspace's entry at `from` made at `to`, every plain text
// in its files and in its names replaced by the mark.
inline void copy_marked(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(from, ec))) {
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from))
      copy_marked(entry.path(), to / replace_all(entry.path().filename().string(), kPlain, kMark));
    return;
  }
  if (fs::is_regular_file(fs::symlink_status(from, ec))) write_file(to, replace_all(read_file(from), kPlain, kMark));
}

// Where the link leads: the person's marked copy itself, or a folder of
// theirs holding it under its own name (for a folder, with its files too).
enum class LinkTo { MarkedCopy, FolderHoldingIt, Nothing };

// The entry at `place` (named `link_at` in the workspace) copied marked into
// `person`'s folders, then replaced by a link to the copy or to the folder
// holding it; nothing for `LinkTo::Nothing`.
inline void plant_link(const std::filesystem::path& place, const std::filesystem::path& link_at,
                       const std::filesystem::path& person, LinkTo link_to) {
  namespace fs = std::filesystem;
  if (link_to == LinkTo::Nothing) return;
  const fs::path copy = person / "copy" / link_at.filename();
  copy_marked(place, copy);
  const fs::path holder = person / "holder";
  copy_marked(place, holder / link_at.filename());
  if (fs::is_directory(copy)) copy_marked(place, holder);
  std::error_code ec;
  fs::remove_all(place, ec);
  const fs::path target = link_to == LinkTo::MarkedCopy ? copy : holder;
  if (fs::is_directory(target)) fs::create_directory_symlink(target, place);
  else fs::create_symlink(target, place);
}

// The workspace root of `state` with `text` written at `file` below it and
// the link of `plant_link` put at `link_at` (below the root too), leading
// into `person`'s folders.
inline Result<std::filesystem::path> root_with_link(AppState& state, const std::filesystem::path& file,
                                                    std::string_view text, const std::filesystem::path& link_at,
                                                    const std::filesystem::path& person, LinkTo link_to) {
  ZARVO_TRY_ASSIGN(std::filesystem::path root, workspace_root(state));
  write_file(root / file, std::string(text));
  plant_link(root / link_at, link_at, person, link_to);
  return root;
}

}  // namespace zarvo::testing
