// Whether a JSON text about to be stored can be read back: the readers keep a
// nesting budget (JsonReader::kDepthBudget), so a text nested deeper than
// they allow must not be written in place of a readable file.
#pragma once

#include <string_view>

namespace zarvo {

// True when the reader's nesting budget covers the text (a bracket scan,
// json_text_nesting, that validates nothing).
bool json_text_readable_depth(std::string_view text);

}  // namespace zarvo
