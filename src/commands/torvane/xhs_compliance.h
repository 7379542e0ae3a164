// The fixed word-list check of a Xiaohongshu note's texts: absolute wording,
// medical, financial and legal promises, and commercial-disclosure words.
#pragma once

#include "json/json_write.h"

namespace zarvo {

inline constexpr std::string_view kXhsComplianceSchema = "torvane.xhsDeterministicCompliance.v1";

// The report of the copy's and the publish package's texts in `package`.
Json check_xhs_compliance(const Json& package);

}  // namespace zarvo
