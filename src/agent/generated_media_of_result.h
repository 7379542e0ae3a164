// The images or videos a successful workflow call generated, picked out of
// its result so the final reply can list them.
#pragma once

#include <string>
#include <vector>

#include "agent/generated_media_sections.h"
#include "json/json_write.h"

namespace zarvo {

struct GeneratedMedia {
  std::vector<MediaItem> images;
  std::vector<MediaItem> videos;
};

// At most one of the two lists is filled; both empty for other tools.
GeneratedMedia generated_media_of_tool_result(const std::string& tool_name, const Json& arguments, const Json& result);

}  // namespace zarvo
