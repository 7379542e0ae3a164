// The media plan of a content project for a short video: the plan object,
// the clips it names, the ffmpeg concat list of those clips and the README
// of the export folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "records/torvane_records.h"

namespace zarvo {

inline constexpr std::string_view kMediaPlanSchema = "torvane.mediaPlan.v1";

// One clip of the rough cut: a trimmed, non-empty path and, when known, its
// length in seconds.
struct RoughCutEntry {
  std::string path;
  std::optional<double> duration;

  bool operator==(const RoughCutEntry&) const = default;
};

Json build_media_plan(const TorvaneProjectRecord& project);
// The clips of `timelinePlan`, then those of `matchedAssets`.
std::vector<RoughCutEntry> collect_rough_cut_entries(const Json& plan);
std::string build_ffconcat_text(const std::vector<RoughCutEntry>& entries);
std::string build_media_plan_readme(std::string_view project_id, size_t entry_count);

}  // namespace zarvo
