// How an error text quotes a value it was given: a short prefix of it, so a
// caller that sends megabytes never gets them back in the error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo {

// The most bytes of a value an error text quotes.
inline constexpr size_t kValueExcerptBytes = 256;

// `value` itself when it fits in kValueExcerptBytes; else its longest prefix
// within that budget that ends on a UTF-8 character boundary, and "…".
std::string value_excerpt(std::string_view value);

// The excerpt between backquotes ("`name`").
std::string backquoted(std::string_view value);

}  // namespace zarvo
