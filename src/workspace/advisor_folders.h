// The advisors of a space: one folder per advisor holding its "config.json".
#pragma once

#include <filesystem>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "records/advisor_record.h"

namespace zarvo {

// One advisor per sub-folder with a readable "config.json" (the folder's name
// is the id), its avatar turned into a file URL when it names a file,
// newest `updatedAt` first. Never fails. Read beneath the advisors' folder
// held: a link in place of an advisor's folder, of its "config.json" or of
// its "knowledge" leaves that out; the path form holds the folder itself.
std::vector<AdvisorRecord> load_advisor_configs(const HeldFolder& advisors_dir);
std::vector<AdvisorRecord> load_advisor_configs(const std::filesystem::path& advisors_dir);

// The folder of an advisor: named by the slug of its id.
std::filesystem::path advisor_folder(const std::filesystem::path& advisors_dir, const std::string& advisor_id);

// Writes the advisor's "config.json" in its folder (made when missing) beneath
// the advisors' folder held, whole and through a temporary file: the advisor
// as load_advisor_configs reads it back. A link in place of the advisor's
// folder is refused.
Status write_advisor_config(const HeldFolder& advisors_dir, const AdvisorRecord& advisor);

// Removes the advisor's "config.json" beneath the advisors' folder held, so
// no later load brings the advisor back; its knowledge stays. None there is
// no failure; a link in place of the advisor's folder is refused.
Status remove_advisor_config(const HeldFolder& advisors_dir, const std::string& advisor_id);

}  // namespace zarvo
