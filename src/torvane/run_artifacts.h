// What a torvane turn leaves behind: its output kind, the run's Markdown files
// in the space's torvane folder (a run log always; a retro note, an image
// prompt pack or a copy-package manuscript by kind), the work item of a
// runner turn, and the same files for a turn a person had in a torvane chat.
#pragma once

#include <cstdint>
#include <optional>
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
// The run log of a scheduler execution names it ("- Execution: <id>").
Result<std::vector<Json>> save_torvane_run_artifact(AppState& state, const std::string& output_kind,
                                                    const std::string& session_id, const std::string& prompt,
                                                    const std::string& answer, const std::string& source,
                                                    const std::string& execution_id = {});

// The result of the execution whose run log names it ({sessionId, response,
// artifacts: [the run log]}), looked for among the run logs written since it
// started (all of them when that is not known); none when none does.
std::optional<Json> find_torvane_run_of_execution(AppState& state, const std::string& execution_id,
                                                  std::optional<int64_t> started_at_ms);

// An "automation" work item, priority 2, naming the session, source, kind and
// artifacts, and the run's title (the task's name for a task's run), by which
// the window names the item.
Status record_torvane_run_work_item(AppState& state, const std::string& source, const std::string& prompt,
                                    const std::string& session_id, const std::string& output_kind,
                                    const std::vector<Json>& artifacts, const std::string& title);

}  // namespace zarvo
