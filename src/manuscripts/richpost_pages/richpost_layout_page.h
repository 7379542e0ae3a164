// "layout.html" of a post package: every page of the plan as a card framing
// its own page file, styled from the layout tokens, with a script that hands
// the font and line-height scales on to each frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// A scale in its shortest decimal form that reads back the same (1, 1.05).
std::string richpost_scale_text(double value);
// None when the page has no string "id".
std::optional<std::string> preview_card_html(const Json& page);
std::string render_richpost_layout_html(std::string_view title, const Json& pages, const Json& layout_tokens,
                                        double font_scale, double line_height_scale);

}  // namespace zarvo
