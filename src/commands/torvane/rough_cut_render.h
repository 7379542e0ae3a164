// The rough cut of a content project's media plan: the media plan exported
// again, its concat list read back once and checked (every local clip present
// and inside the workspace, no clip on the network), each clip opened once
// beneath the workspace, ffmpeg's concat reader run confined over those
// files with stream copy into "rough-cut.mp4", and the render recorded on
// the project in its metadata and as an artifact.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "file_refs/opened_files.h"
#include "helpers/content_tools.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The clip path of one "file '...'" line of a concat list, unescaped; none
// for every other line and for an empty path.
std::optional<std::string> parse_ffconcat_file_line(std::string_view line);
// True when the clip (relative ones inside the package folder) has no file.
bool concat_input_missing(const std::filesystem::path& package_folder, const std::string& clip);
// The clips that are not local files inside the workspace root by their real
// paths: network and other protocol addresses, and files whose real path
// leaves the root.
std::vector<std::string> concat_inputs_outside(const std::filesystem::path& workspace_root,
                                               const std::filesystem::path& package_folder,
                                               const std::vector<std::string>& clips);

// ffmpeg's concat reader over the opened clips (a list written from their
// descriptors, confined: `helpers/content_tools.h`), stream copy into
// `output`: {status 0, stdout, stderr} or the failure's text.
Result<Json> run_ffmpeg_concat_copy(const std::vector<ContentInput>& clips, const ChildOutputFile& output);

// "torvane:media-plan-render".
Result<Json> render_media_plan_rough_cut(AppState& state, const Json& payload);

}  // namespace zarvo
