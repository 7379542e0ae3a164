// The editor project of a package ("editor.project.json"): the skeleton of a
// new project, its assembly from the package's other files, and its load,
// which creates, completes and migrates the stored file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "manuscripts/animation_layers.h"

namespace zarvo {

inline constexpr std::string_view kDefaultMotionPrompt = "请根据当前时间线和脚本，生成适合短视频的动画节奏与标题强调。";

Json build_default_editor_project(std::string_view title, std::string_view script, int64_t width, int64_t height,
                                  int64_t fps);
// Reads only; a missing or malformed file counts as its default document.
Json assemble_editor_project(const std::filesystem::path& package_dir, std::string_view name,
                             const DefaultIdMaker& make_id = clock_default_id);
// The current project, written back only when it changed. A stored file
// that cannot be read or parsed is never replaced: the load fails with
// "editor.project.json cannot be read: <reason>". `named_as`, when given,
// is the package's path where `package_dir` is the opened folder's own
// name: the lock and a new project's title take it.
Result<Json> load_editor_project(const std::filesystem::path& package_dir, const std::filesystem::path& named_as = {});

// Default ids that are unique within one load: the second "asset-<ms>" of
// the same millisecond becomes "asset-<ms>-2", and so on.
DefaultIdMaker unique_default_ids();

}  // namespace zarvo
