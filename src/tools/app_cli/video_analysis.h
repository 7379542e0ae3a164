// The video analysis action: one local video (or its analysis proxy) sent
// with a fixed system prompt to the Video Analysis Agent's model, its answer
// read as JSON, and the result kept in the workspace's
// ".zarvo/video-analysis-cache" so that the same bytes analysed the same way
// are answered without a model call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

inline constexpr uint64_t kDefaultMaxDirectVideoBytes = 64ull << 20;
// The whole file travels as base64 in one JSON body, so a setting counts up
// to this much.
inline constexpr uint64_t kMostDirectVideoBytes = 256ull << 20;

extern const char* const kVideoAnalysisSystemPrompt;

std::string video_analysis_user_prompt(std::string_view mode, std::string_view attachment_id,
                                       std::string_view video_path, std::string_view instruction);

std::string video_analysis_cache_key(std::string_view file_hash, uint64_t size, std::string_view mode,
                                     std::string_view model, std::string_view instruction);

// The cached result `name` of the held cache folder; none when it is
// missing, a link or no JSON.
std::optional<Json> read_json_cache(const HeldFolder& folder, const std::string& name);
// Written through a temporary file beside it; failures are dropped.
void write_json_cache(const HeldFolder& folder, const std::string& name, const Json& value);

// The one regular file of the folder whose name matches the wanted name with
// white space removed and ASCII letters lowered.
std::optional<std::filesystem::path> resolve_loose_file_name(const std::filesystem::path& path);

// The direct limit of the settings: a non-negative JSON integer, at most
// kMostDirectVideoBytes; else the default.
uint64_t video_analysis_max_direct_bytes(const Json& settings);

Result<Json> app_cli_video_analyze(AppState& state, const Json& payload);

}  // namespace zarvo
