// The judging and the opening of a person's trusted link at an app folder.
#include "helpers/trusted_folder_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/paths.h"
#include "helpers/folder_beneath.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"

namespace zarvo {

template struct Codec<TrustedFolderLink>;

namespace fs = std::filesystem;

namespace {

constexpr size_t kLinkTextLimit = 4096;

std::string quoted(const fs::path& path) { return "「" + utf8_lossy(path.string()) + "」"; }

Error link_refusal(const fs::path& link, const std::string& why) {
  return Error{quoted(link) + why, ErrorKind::Refused};
}

// Why a link may not lead to `target`: into a folder the agent's commands
// write, or around one (the app would reach it by another way).
std::optional<std::string> kept_place_refusal(const fs::path& target, const std::vector<fs::path>& kept_from) {
  if (target == target.root_path()) return "指向系统根目录，不能信任";
  if (lies_in_kernel_views(target)) return "指向系统目录，不能信任";
  for (const fs::path& kept : kept_from) {
    if (kept.empty()) continue;
    if (real_path_lies_within(target, kept) || real_path_lies_within(kept, target))
      return "指向工作区或应用数据目录之内（助手的命令可以写那里），不能信任";
  }
  return std::nullopt;
}

std::optional<struct stat> link_status(int root_fd, const std::string& name) {
  struct stat info {};
  if (::fstatat(root_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info;
}

// The folder at `target` opened from "/" with no link on any part.
Result<OwnedFd> open_target(const fs::path& link, const fs::path& target) {
  Result<OwnedFd> opened = open_real_folder(target);
  if (opened.ok()) return opened;
  if (opened.error_kind() == ErrorKind::NotFound) return link_refusal(link, "指向的文件夹" + quoted(target) + "不存在");
  if (opened.error_kind() == ErrorKind::Refused)
    return link_refusal(link, "指向的路径" + quoted(target) + "中还有链接，应用只跟随你信任的这一个链接");
  return link_refusal(link, "指向的" + quoted(target) + "无法打开: " + opened.error());
}

}  // namespace

Result<fs::path> folder_link_target(int root_fd, const fs::path& root, const std::string& name) {
  std::string text(kLinkTextLimit, '\0');
  const ssize_t length = ::readlinkat(root_fd, name.c_str(), text.data(), text.size());
  if (length < 0) return Error{errno_error_text(errno) + ": " + utf8_lossy((root / name).string())};
  if (static_cast<size_t>(length) >= text.size()) return link_refusal(root / name, "指向的路径过长");
  text.resize(static_cast<size_t>(length));
  fs::path target(text);
  if (!target.is_absolute()) target = root / target;
  return fs::path(normalize_path_lexically(target.string()));
}

bool is_trustable_folder_link_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Result<TrustedFolderLink> judge_folder_link(int root_fd, const fs::path& root, const std::string& name,
                                            const std::vector<fs::path>& kept_from) {
  const fs::path link = root / name;
  if (!is_trustable_folder_link_name(name)) return link_refusal(link, "不是应用的文件夹，不能信任");
  std::optional<struct stat> before = link_status(root_fd, name);
  if (!before) return Error{"文件夹不存在: " + utf8_lossy(link.string()), ErrorKind::NotFound};
  if (!S_ISLNK(before->st_mode)) return link_refusal(link, "不是链接，无需信任");
  ZARVO_TRY_ASSIGN(fs::path target, folder_link_target(root_fd, root, name));
  if (auto why = kept_place_refusal(target, kept_from)) return link_refusal(link, *why);
  ZARVO_TRY_ASSIGN(OwnedFd opened, open_target(link, target));
  struct stat folder {};
  if (::fstat(opened.fd, &folder) != 0) return Error{errno_error_text(errno)};
  // The link read above is the one recorded only while the name still holds it.
  std::optional<struct stat> after = link_status(root_fd, name);
  if (!after || after->st_dev != before->st_dev || after->st_ino != before->st_ino)
    return link_refusal(link, "在读取时被换掉了，请再试一次");
  TrustedFolderLink record;
  record.root = root.string();
  record.name = name;
  record.target = target.string();
  record.link_device = static_cast<uint64_t>(before->st_dev);
  record.link_inode = static_cast<uint64_t>(before->st_ino);
  record.target_device = static_cast<uint64_t>(folder.st_dev);
  record.target_inode = static_cast<uint64_t>(folder.st_ino);
  return record;
}

std::string folder_link_identity(const TrustedFolderLink& record) {
  return std::to_string(record.link_device) + ":" + std::to_string(record.link_inode) + ":" +
         std::to_string(record.target_device) + ":" + std::to_string(record.target_inode) + ":" + record.target;
}

Result<OwnedFd> open_trusted_folder_link(int root_fd, const fs::path& root, const std::string& name,
                                         const TrustedFolderLink& record, const std::vector<fs::path>& kept_from) {
  const fs::path link = root / name;
  std::optional<struct stat> before = link_status(root_fd, name);
  if (!before) return Error{"文件夹不存在: " + utf8_lossy(link.string()), ErrorKind::NotFound};
  auto is_recorded_link = [&](const struct stat& info) {
    return S_ISLNK(info.st_mode) && static_cast<uint64_t>(info.st_dev) == record.link_device &&
           static_cast<uint64_t>(info.st_ino) == record.link_inode;
  };
  const std::string untrusted = "。应用不再跟随它：确认无误后请在 设置 → 受信任的链接 里重新信任它";
  if (!is_recorded_link(*before)) return link_refusal(link, "已被换成另一个链接，不是你信任的那一个" + untrusted);
  ZARVO_TRY_ASSIGN(fs::path target, folder_link_target(root_fd, root, name));
  if (auto why = kept_place_refusal(target, kept_from)) return link_refusal(link, *why);
  ZARVO_TRY_ASSIGN(OwnedFd opened, open_target(link, target));
  struct stat folder {};
  if (::fstat(opened.fd, &folder) != 0) return Error{errno_error_text(errno)};
  if (static_cast<uint64_t>(folder.st_dev) != record.target_device ||
      static_cast<uint64_t>(folder.st_ino) != record.target_inode)
    return link_refusal(link, "指向的文件夹" + quoted(target) + "已不是你信任时的那一个" + untrusted);
  std::optional<struct stat> after = link_status(root_fd, name);
  if (!after || !is_recorded_link(*after))
    return link_refusal(link, "已被换成另一个链接，不是你信任的那一个" + untrusted);
  return opened;
}

}  // namespace zarvo
