// The elements of an external parsing service's answer ("blocks" and
// "pages" arrays) turned into sections. The provider name goes into each
// section's strategy (and is the default section path), the provider's
// fallback flag into its fallbackUsed.
#pragma once

#include <optional>
#include <string>

#include "document_parse/parsed_section.h"

namespace zarvo {

// None when the element has no text (json_block_text).
std::optional<ParsedSection> block_from_parser_element(const Json& element, const std::string& label, bool flag);
// `index` counts from 0; the default page is index + 1.
std::optional<ParsedSection> page_block_from_parser_element(size_t index, const Json& element, const std::string& label,
                                                            bool flag);

}  // namespace zarvo
