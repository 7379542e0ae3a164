// Whether a JSON text about to be stored can be read back: the readers keep a
// nesting budget (JsonReader::kDepthBudget), so a text nested deeper than
// they allow must not be written in place of a readable file.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarvo {

// The deepest nesting of arrays and objects in a JSON text (0 for a scalar).
// A cheap scan: brackets inside strings are skipped, nothing is validated.
size_t json_text_depth(std::string_view text);

// True when the reader's nesting budget covers the text.
bool json_text_readable_depth(std::string_view text);

}  // namespace zarvo
