// The body of each task kind, chosen by its name.
#pragma once

#include <memory>
#include <string_view>

#include "app_state/app_state.h"
#include "media_runtime/media_job_records.h"
#include "media_runtime/media_runtime_slots.h"

namespace zarvo {

// Runs the task of `task_kind` for a claimed job; the body gives its slot
// back however it ends.
void run_media_task_body(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, std::string_view task_kind,
                         MediaJobRecord job);

}  // namespace zarvo
