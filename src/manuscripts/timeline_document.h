// The package's edit timeline: the default "timeline.otio.json" document,
// its clips laid out per track, and the same flat summary built from an
// editor project.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct TimelineContents {
  std::vector<Json> tracks;
  std::vector<Json> source_refs;
  std::vector<Json> clips;
};

Json default_timeline_document(std::string_view title);
TimelineContents read_timeline_contents(const Json& document);

// {"trackCount", "clipCount", "sourceRefs", "clips", "trackNames", "trackUi"}
// of an editor project (its motion tracks and items left out of the clips).
Json build_timeline_summary(const Json& project);
// Track id to kind ("video" for a track without a text kind).
std::map<std::string, std::string> track_kind_index(const Json& tracks);

}  // namespace zarvo
