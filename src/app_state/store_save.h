// Saving the store: the synchronous save and the coalescing background
// writer. Both write the session files beside the store and keep official
// credentials out of the written settings.
#pragma once

#include <chrono>
#include <filesystem>

#include "core/result.h"

namespace zarvo {

struct AppState;
struct AppStore;

// Writes the store (its own copy) and its session files now. A store text
// its reader would refuse (nested too deeply) is not written: the previous
// file stays and the save fails.
Status persist_app_store(const std::filesystem::path& store_path, const AppStore& store);

// Schedules a background save; never blocks or fails, any thread, with or
// without the store lock held. Changes close together are saved in one
// write; none waits longer than the writer's longest delay (about 2 s) plus
// the time of one write, however busy the store is.
void schedule_store_persist(AppState& state);

// Waits until no background writer runs, at most `limit` (for orderly
// shutdown and tests). True when the last change reached the disk; otherwise
// it logs what is missing (the time limit passed, or the writer failed) and
// answers false.
bool wait_for_store_writer(AppState& state, std::chrono::milliseconds limit);

}  // namespace zarvo
