// The review report of a content project: the review agent's verdict with
// the editor's output beside it, as one JSON object and its Markdown text.
#pragma once

#include <string>

#include "json/json_write.h"
#include "records/torvane_records.h"

namespace zarvo {

inline constexpr std::string_view kReviewReportSchema = "torvane.reviewReport.v1";

Json build_torvane_review_report(const TorvaneProjectRecord& project);
std::string render_torvane_review_report_markdown(const Json& report);

// "Project: `<id>`" with "unknown" for an id that is no text, and its line
// feed; shared by every export's Markdown.
std::string markdown_project_line(const Json& package);
// An opening json fence, the value's pretty JSON, a closing fence.
std::string markdown_json_block(const Json& value);

}  // namespace zarvo
