// Where the managed command environments live: one folder each, bound
// writable into the confined runs of the agent's commands.
#pragma once

#include <filesystem>

namespace zarvo {

// "cli-runtime/environments" in the data folder.
std::filesystem::path cli_environments_dir();

}  // namespace zarvo
