// The background runner settings and tasks a space keeps in the file
// "background-runner.json" of its torvane folder. Nothing writes that file;
// it is only read, over the default runner state.
#pragma once

#include <filesystem>
#include <optional>

#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "records/torvane_records.h"

namespace zarvo {

// The default runner state with what the file sets; the default state when
// there is no readable file (a link at its name is none). Projects are always
// empty. Never fails. The path form holds the folder itself.
TorvaneStateRecord load_background_runner_state(const HeldFolder& torvane_dir);
TorvaneStateRecord load_background_runner_state(const std::filesystem::path& torvane_dir);

// One task of the file; none for a value without a text "id".
std::optional<TorvaneScheduledTaskRecord> scheduled_task_from_value(const Json& value);
std::optional<TorvaneLongCycleTaskRecord> long_cycle_task_from_value(const Json& value);

}  // namespace zarvo
