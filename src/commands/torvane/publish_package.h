// The publish package of a content project (titles, cover copy, body,
// hashtags, checklist, whatever key names the publish agent chose) with its
// Markdown and the cover brief.
#pragma once

#include <string>

#include "json/json_write.h"
#include "records/torvane_records.h"

namespace zarvo {

inline constexpr std::string_view kPublishPackageSchema = "torvane.publishPackage.v1";

Json build_publish_package(const TorvaneProjectRecord& project);
std::string render_publish_package_markdown(const Json& package);
std::string render_cover_brief_markdown(const Json& package);

}  // namespace zarvo
