// Finding the media programs (ffmpeg, ffprobe) that the application runs:
// first among the resources beside the executable, then in the source tree
// of a development build, then on PATH. Only regular executable files count.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zarvo {

// The target triple of this build, as bundled program names carry it.
std::string_view build_target_triple();

// "binaries/N-<triple>", "N-<triple>", "binaries/N", "N".
std::vector<std::string> sidecar_candidates(std::string_view name);

// `resource_dir` is the application's resource folder when known (none: it
// is not searched); `source_dir` the development tree's resources; `path_env`
// the PATH value.
Result<std::filesystem::path> resolve_sidecar_binary_in(const std::optional<std::filesystem::path>& resource_dir,
                                                        const std::filesystem::path& source_dir,
                                                        const std::optional<std::string>& path_env,
                                                        std::string_view name);
// The program `name` of the folders of `path_env` (`named_program_path`:
// found once, in the judged folders only, a changed file refused); none
// when `path_env` is empty.
Result<std::filesystem::path> find_program_on_path(std::string_view path_env, std::string_view name);
// With the real folders and PATH.
Result<std::filesystem::path> resolve_sidecar_binary(std::string_view name);
Result<std::string> resolve_ffmpeg_path();

// Deletes the folder of the first rendered page image, with its content.
Status remove_rendered_pages_folder(const std::vector<std::filesystem::path>& pages);

}  // namespace zarvo
