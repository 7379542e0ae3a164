// The work item that records a piece of work just finished.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/work_item_records.h"

namespace zarvo {

// A "done" item of `kind` with no refs, no blockers and no schedule, stamped
// now; the store is not touched.
WorkItemRecord new_work_item_record(std::string kind, std::string title, std::optional<std::string> summary,
                                    std::optional<std::string> description, Json metadata, int64_t priority);

}  // namespace zarvo
