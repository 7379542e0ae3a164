// The cover channels: generating covers through the image endpoint (or SVG
// placeholders when the request allows them), listing and opening them, and
// the prompt and generation input a request makes.
#pragma once

#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The Chinese cover prompt, lines joined with "\n".
std::string build_cover_prompt(const Json& payload);
// {"prompt", "count": 1, "quality", "aspectRatio": "3:4"} and, with reference
// images (at most four, adjacent repeats collapsed), "generationMode" and
// "referenceImages".
Json build_cover_generation_input(const Json& payload, const std::string& prompt);
// "count" held within 1..4; anything but a 64-bit integer is 1.
int64_t cover_request_count(const Json& payload);

Result<Json> cover_generate(AppState& state, const Json& payload);
Result<Json> cover_list(AppState& state, const Json& payload);
Result<Json> cover_open(AppState& state, const Json& payload);
Result<Json> cover_open_root(AppState& state, const Json& payload);
// Opens the workspace's animation elements folder.
Result<Json> animation_elements_open_root(AppState& state, const Json& payload);

}  // namespace zarvo
