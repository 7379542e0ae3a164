#include "helpers/command_environment_paths.h"

#include "core/paths.h"

namespace zarvo {

std::filesystem::path cli_environments_dir() { return app_data_dir() / "cli-runtime" / "environments"; }

}  // namespace zarvo
