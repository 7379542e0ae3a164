// The editor project of a package ("editor.project.json"): the skeleton of a
// new project, its assembly from the package's other files, and its load,
// which creates, completes and migrates the project, storing it only for a
// writer and only beneath the package folder held.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "manuscripts/animation_layers.h"

namespace zarvo {

inline constexpr std::string_view kDefaultMotionPrompt = "请根据当前时间线和脚本，生成适合短视频的动画节奏与标题强调。";

Json build_default_editor_project(std::string_view title, std::string_view script, int64_t width, int64_t height,
                                  int64_t fps);
// Reads only, beneath the package folder held, with no link followed; a
// missing or malformed file, or a link in its place, counts as its default
// document.
Json assemble_editor_project(const HeldFolder& package, std::string_view name,
                             const DefaultIdMaker& make_id = clock_default_id);
// The current project of the package folder held as `package`: the stored
// "editor.project.json" read beneath it (a link in its place refused with
// the reason, never followed), completed and migrated, or a new project
// assembled from the package's files when there is none. With `store`, the
// result is written back through the held folder only when it changed, under
// the lock of the package's path (`package.path()`, which a new project's
// title also takes); without, nothing is written: a read keeps its defaults
// in memory. A stored file that cannot be read or parsed is never replaced:
// the load fails with "editor.project.json cannot be read: <reason>".
Result<Json> load_editor_project(const HeldFolder& package, bool store);
// The same load for a reader that names the package folder by its path or
// by the opened folder's own name ("/proc/self/fd/<n>"), `name` the folder's
// name for a new project's title: the folder is held first, and nothing is
// written.
Result<Json> read_editor_project(const std::filesystem::path& package_dir, std::string_view name);

// The stored project of the package at `package_dir` (its path or the
// opened folder's own name) as it lies, for a reader that only shows it (a
// video package's state): none when there is none, an empty object when it
// cannot be read or parsed; a link in its place is refused with the reason.
Result<std::optional<Json>> read_stored_editor_project(const std::filesystem::path& package_dir);

// Default ids that are unique within one load: the second "asset-<ms>" of
// the same millisecond becomes "asset-<ms>-2", and so on.
DefaultIdMaker unique_default_ids();

}  // namespace zarvo
