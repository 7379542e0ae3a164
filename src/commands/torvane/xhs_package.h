// The Xiaohongshu note package of a content project: what each agent of the
// team produced for the note, the publish package, the review report and the
// word-list check, with its Markdown text.
#pragma once

#include <string>

#include "json/json_write.h"
#include "records/torvane_records.h"

namespace zarvo {

inline constexpr std::string_view kXhsPackageSchema = "torvane.xhsPackage.v1";

Json build_xhs_package(const TorvaneProjectRecord& project);
std::string render_xhs_package_markdown(const Json& package);

}  // namespace zarvo
