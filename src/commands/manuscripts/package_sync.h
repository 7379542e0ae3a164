// A package after a content save: its manifest stamped and completed, the
// content in its entry file, and by kind the video script's approval, the
// audio editor project's script, or the rich-post reflow.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "app_state/app_state.h"
#include "app_state/package_folder.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr std::string_view kAudioMotionPrompt =
    "请根据当前时间线和脚本，生成适合短视频的对象动画与节奏设计。默认不要额外标题、说明或字幕。";

// (package state, script state). A manifest that exists but cannot be read
// fails the save before anything is written. Every file is read and written
// through the opened package folder; the answers name the package's path.
Result<std::pair<Json, Json>> sync_package_after_save(AppState* state, const PackageFolder& package,
                                                      std::string_view folder_name, std::string_view content,
                                                      const Json& manifest_patch, std::string_view source);

// {"body": the project's /script/body, "approval": its /ai/scriptApproval}.
Json editor_project_script_state(const Json& project);

}  // namespace zarvo
