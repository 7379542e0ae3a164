#include "app_state/workspace_choice.h"

#include <utility>

#include "core/lock.h"
#include "core/paths.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Folded by its text, then by its real path as far as it exists.
fs::path real_or_folded(const fs::path& path) {
  fs::path folded = path.lexically_normal();
  if (!folded.has_filename() && folded.has_relative_path()) folded = folded.parent_path();
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folded, ec);
  if (ec) return folded;
  if (!real.has_filename() && real.has_relative_path()) real = real.parent_path();
  return real;
}

Guarded<std::optional<WorkspaceStartNotice>>& kept_notice() {
  static auto* notice = new Guarded<std::optional<WorkspaceStartNotice>>(broken_lock_text("workspace notice"));
  return *notice;
}

}  // namespace

std::optional<std::string> workspace_choice_refusal(const fs::path& folder) {
  if (!folder.is_absolute()) return std::nullopt;
  const fs::path chosen = real_or_folded(folder);
  std::string why;
  const fs::path home = home_dir();
  if (home.is_absolute()) {
    const fs::path real_home = real_or_folded(home);
    if (chosen == real_home) why = "它就是你的主文件夹";
    else if (real_path_lies_within(real_home, chosen)) why = "它包含你的主文件夹";
  }
  if (why.empty()) {
    const fs::path data = real_or_folded(app_data_dir());
    if (real_path_lies_within(data, chosen)) why = "它包含应用的数据文件夹（" + utf8_lossy(data.string()) + "）";
    else if (real_path_lies_within(chosen, data)) why = "它在应用的数据文件夹（" + utf8_lossy(data.string()) + "）里";
  }
  if (why.empty()) return std::nullopt;
  return "不能用「" + utf8_lossy(chosen.string()) + "」作工作区：" + why +
         "。助手的命令可以改写工作区里的一切，包括登录时运行的文件和应用自己的数据。请选择主文件夹里的一个文件夹，例如 "
         "~/zarvo-workspace";
}

Status check_workspace_choice(const fs::path& folder) {
  if (auto refused = workspace_choice_refusal(folder)) return Error{*refused, ErrorKind::Refused};
  return ok_status();
}

void keep_workspace_start_notice(WorkspaceStartNotice notice) {
  (void)kept_notice().with([&](std::optional<WorkspaceStartNotice>& kept) { kept = std::move(notice); });
}

std::optional<WorkspaceStartNotice> take_workspace_start_notice() {
  auto taken =
      kept_notice().with([](std::optional<WorkspaceStartNotice>& kept) { return std::exchange(kept, std::nullopt); });
  return taken.ok() ? std::move(*taken) : std::nullopt;
}

}  // namespace zarvo
