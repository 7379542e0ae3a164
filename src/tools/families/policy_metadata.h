// Reading a session's metadata the way its tool policy does: a missing key,
// a key of the wrong JSON type and blank texts all count as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// The member of an object metadata, or null when absent or not an object.
const Json* metadata_member(const Json* metadata, std::string_view key);

// The member's text trimmed (possibly empty); none when it is not a text.
std::optional<std::string> metadata_text(const Json* metadata, std::string_view key);

// The text elements of an array member, each trimmed, blanks skipped,
// duplicates and order kept; empty for anything else.
std::vector<std::string> metadata_text_list(const Json* metadata, std::string_view key);

// A non-negative integer member with 0 raised to 1 and values above `most`
// lowered to it; `fallback` for anything else.
uint64_t metadata_cap(const Json* metadata, std::string_view key, uint64_t most, uint64_t fallback);

// The actions the metadata lets Operate expose: "allowedOperateActions" when
// it names any, else "allowedAppCliActions", where a manuscript write also
// brings "image.generate" (and the manuscript artifact profile drops the
// write). In the metadata's order; empty when it names none.
std::vector<std::string> allowed_operate_actions(const Json* metadata);

// A manuscript artifact being written: "executionProfile" is
// "artifact-authoring" and "artifactType" is "manuscript" (trimmed, exact).
bool is_manuscript_artifact_profile(const Json* metadata);

}  // namespace zarvo
