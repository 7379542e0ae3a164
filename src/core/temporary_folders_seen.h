// The folders this process made temporary files in (`temporary_path_beside`),
// each once: what a check holds against the folders start-up clears of a
// killed writer's leftovers, so a writer in a new folder is noticed.
#pragma once

#include <filesystem>
#include <vector>

namespace zarvo {

// At most the first few thousand folders, in no particular order.
std::vector<std::filesystem::path> folders_given_temporaries();

}  // namespace zarvo
