// The glob language of the workspace search: "?", "*", "**" as a whole path
// component, bracket sets with ranges and "[!", ASCII case folded. A pattern
// is compiled once and matched against whole "/"-separated relative paths
// ("\" separating alike when the options say so).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zarvo {

struct GlobOptions {
  // "/" and "\" are one separator, in the pattern and in the path (paths
  // of the knowledge index written on another system).
  bool any_separator = false;
};

class GlobPattern {
 public:
  // The compiled pattern, or "Pattern syntax error near position <n>: <why>"
  // with n the zero-based character position of the fault.
  static Result<GlobPattern> compile(std::string_view pattern, GlobOptions options = {});

  // True when the whole of `path` (UTF-8, "/" separators) matches.
  bool matches(std::string_view path) const;

  struct Range {
    char32_t first;
    char32_t last;
  };
  enum class Kind { Char, AnyChar, AnySequence, AnyRecursiveSequence, AnyWithin, AnyExcept };
  struct Token {
    Kind kind;
    char32_t ch = 0;
    std::vector<Range> set;  // a single character is the range c..c
  };

 private:
  enum class Outcome { Match, SubPatternMismatch, EntirePatternMismatch };
  Outcome match_from(const std::u32string& path, size_t at, size_t token) const;

  std::vector<Token> tokens_;
  GlobOptions options_;
};

// The code points of UTF-8 text; a byte that starts no valid sequence
// becomes U+FFFD.
std::u32string utf8_code_points(std::string_view text);

}  // namespace zarvo
