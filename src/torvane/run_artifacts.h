// What a torvane turn leaves behind: its output kind, the run's Markdown files
// in the space's torvane folder (a run log always; a retro note, an image
// prompt pack or a copy-package manuscript by kind), the work item of a
// runner turn, and the same files for a turn a person had in a torvane chat.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// "copy", "image", "retro", "automation" or "run".
std::string classify_torvane_output_kind(const std::string& text, const std::string& source);

// The artifact entries {kind, label, path[, relativePath]}, run log first. A
// run whose file names another run of the same moment already took gets the
// next free name ("-2", "-3", …), so no run's files are written over.
Result<std::vector<Json>> save_torvane_run_artifact(AppState& state, const std::string& output_kind,
                                                    const std::string& session_id, const std::string& prompt,
                                                    const std::string& answer, const std::string& source);

// An "automation" work item, priority 2, naming the session, source, kind and
// artifacts.
Status record_torvane_run_work_item(AppState& state, const std::string& source, const std::string& prompt,
                                    const std::string& session_id, const std::string& output_kind,
                                    const std::vector<Json>& artifacts);

}  // namespace zarvo
