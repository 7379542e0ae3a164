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

// The quiet period the background writer waits for before each pass.
inline constexpr std::chrono::milliseconds kStoreSaveQuietPeriod{180};

// Writes the store (its own copy) and its session files now.
Status persist_app_store(const std::filesystem::path& store_path, const AppStore& store);

// Schedules a background save; never blocks or fails, any thread, with or
// without the store lock held.
void schedule_store_persist(AppState& state);

// Waits until no background writer runs (for orderly shutdown and tests).
void wait_for_store_writer(AppState& state, std::chrono::milliseconds limit);

}  // namespace zarvo
