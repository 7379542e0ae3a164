// Text shaping shared by the knowledge index's summaries and snippets.
#pragma once

#include <string>
#include <string_view>

namespace zarvo {

// Every run of Unicode white space becomes one blank; none at either end.
std::string collapse_white_space(std::string_view text);

}  // namespace zarvo

namespace zarvo {

// A quote as the knowledge search matches it: split at runs of Unicode white
// space, joined with one blank, in full Unicode lower case.
std::string normalize_quote_text(std::string_view text);

}  // namespace zarvo
