// The fixed texts the runtime system prompt carries: tool and media rules,
// the collaboration rules, the wander introduction, the fallback
// instructions, the image and video defaults, and the torvane profile frame.
#pragma once

#include <string>

#include "torvane/torvane_profile.h"

namespace zarvo {

const std::string& image_generation_defaults_text();
const std::string& video_generation_rules_text();
// "Video And Media Tools:" and its five bullets (no final line feed).
const std::string& media_tools_note_text();
// Two line feeds, "Runtime tool note:" and twelve bullets, each line ending in a line feed.
const std::string& runtime_tool_note_text();
// One line, no line feed.
const std::string& mcp_line_text();
// A leading line feed, then the four lines of the rules (no final line feed).
const std::string& collaboration_rules_text();
const std::string& wander_introduction_text();
// The fallback's opening sentence and instructions for a mode.
std::string fallback_instructions_text(const std::string& runtime_mode);

// The profile documents of the torvane mode, beginning with two line feeds;
// Soul.md is left out while a member speaks.
std::string torvane_profile_block(const TorvaneProfileBundle& bundle, bool member_speaker_active);

}  // namespace zarvo
