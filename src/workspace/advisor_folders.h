// The advisors of a space: one folder per advisor holding its "config.json".
#pragma once

#include <filesystem>
#include <vector>

#include "records/advisor_record.h"

namespace zarvo {

// One advisor per sub-folder with a readable "config.json" (the folder's name
// is the id), its avatar turned into a file URL when it names a file,
// newest `updatedAt` first. Never fails.
std::vector<AdvisorRecord> load_advisor_configs(const std::filesystem::path& advisors_dir);

}  // namespace zarvo
