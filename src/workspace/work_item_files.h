// The work items a space keeps as files: one JSON file per item in the
// "work-items" folder of its torvane folder.
#pragma once

#include <filesystem>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "records/work_item_records.h"

namespace zarvo {

// One item per readable ".json" file (the file name, extension included, is
// the id it lacks), newest `updatedAt` first. Never fails.
std::vector<WorkItemRecord> load_work_items(const HeldFolder& torvane_dir);
std::vector<WorkItemRecord> load_work_items(const std::filesystem::path& torvane_dir);

// Writes the item's file ("work-items/<slug of its id>.json", the id inside)
// beneath the content agent's folder held, whole and through a temporary
// file: the item as load_work_items reads it back. A link in place of the
// work items' folder is refused.
Status write_work_item_file(const HeldFolder& torvane_dir, const WorkItemRecord& item);

}  // namespace zarvo
