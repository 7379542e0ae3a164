// A granted run's own home folder in the data folder.
#include "cli_runtime/run_home.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/paths.h"

namespace zarvo {

namespace fs = std::filesystem;

fs::path cli_run_homes_folder() { return app_data_dir() / "cli-runtime" / "homes"; }

CliRunHome::~CliRunHome() {
  if (path.empty()) return;
  std::error_code ec;
  fs::remove_all(path, ec);
}

Result<std::shared_ptr<const CliRunHome>> make_cli_run_home(const std::string& execution_id) {
  const fs::path folder = cli_run_homes_folder();
  ZARVO_TRY_STATUS(create_private_dirs(folder));
  auto home = std::make_shared<CliRunHome>();
  const fs::path path = folder / execution_id;
  if (::mkdir(path.c_str(), 0700) != 0) return Error{"无法创建命令的主目录：" + errno_error_text(errno)};
  home->path = path;
  return std::shared_ptr<const CliRunHome>(std::move(home));
}

void point_variables_at_run_home(CliVariables& vars, const fs::path& home) {
  vars["HOME"] = home.string();
  vars["XDG_CONFIG_HOME"] = (home / ".config").string();
  vars["XDG_CACHE_HOME"] = (home / ".cache").string();
  vars["XDG_DATA_HOME"] = (home / ".local" / "share").string();
  vars["XDG_STATE_HOME"] = (home / ".local" / "state").string();
}

void remove_left_cli_run_homes() {
  std::error_code ec;
  fs::remove_all(cli_run_homes_folder(), ec);
}

}  // namespace zarvo
