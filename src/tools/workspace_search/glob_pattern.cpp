// Compiling and matching workspace glob patterns. A failed sub-match that
// ran out of path tells the caller that no longer stretch of a "*" can
// help, which keeps patterns with several stars from backtracking without
// end.
#include "tools/workspace_search/glob_pattern.h"

#include <algorithm>

#include "core/utf8.h"

namespace zarvo {

namespace {

constexpr std::string_view kRecursiveComponent = "recursive wildcards must form a single path component";
constexpr std::string_view kMixedStars = "wildcards are either regular `*` or recursive `**`";
constexpr std::string_view kInvalidRange = "invalid range pattern";

Error pattern_error(size_t position, std::string_view why) {
  return make_error("Pattern syntax error near position " + std::to_string(position) + ": " + std::string(why));
}

bool is_ascii(char32_t c) { return c < 0x80; }
char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool chars_equal(char32_t a, char32_t b) {
  if (is_ascii(a) && is_ascii(b)) return ascii_lower(a) == ascii_lower(b);
  return a == b;
}

// A listed "a-z" folds case only when both ends are ASCII letters.
bool in_set(const std::vector<GlobPattern::Range>& set, char32_t c) {
  for (const auto& range : set) {
    if (range.first == range.last) {
      if (chars_equal(c, range.first)) return true;
      continue;
    }
    if (is_ascii(c) && is_ascii_letter(range.first) && is_ascii_letter(range.last)) {
      char32_t lc = ascii_lower(c);
      if (lc >= ascii_lower(range.first) && lc <= ascii_lower(range.last)) return true;
    }
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

std::vector<GlobPattern::Range> parse_set(const std::u32string& chars, size_t begin, size_t end) {
  std::vector<GlobPattern::Range> set;
  size_t i = begin;
  while (i < end) {
    if (i + 3 <= end && chars[i + 1] == U'-') {
      set.push_back({chars[i], chars[i + 2]});
      i += 3;
    } else {
      set.push_back({chars[i], chars[i]});
      ++i;
    }
  }
  return set;
}

// The offset of the first "]" at or after `from`, or npos.
size_t find_close(const std::u32string& chars, size_t from) {
  for (size_t k = from; k < chars.size(); ++k)
    if (chars[k] == U']') return k;
  return std::u32string::npos;
}

}  // namespace

std::u32string utf8_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const size_t len = utf8_decode_at(text, i, cp);
    out.push_back(len == 0 ? U'\uFFFD' : cp);
    i += len == 0 ? 1 : len;
  }
  return out;
}

Result<GlobPattern> GlobPattern::compile(std::string_view pattern, GlobOptions options) {
  std::u32string chars = utf8_code_points(pattern);
  if (options.any_separator) std::replace(chars.begin(), chars.end(), U'\\', U'/');
  GlobPattern out;
  out.options_ = options;
  size_t i = 0;
  while (i < chars.size()) {
    const char32_t c = chars[i];
    if (c == U'?') {
      out.tokens_.push_back(Token{Kind::AnyChar, 0, {}});
      ++i;
    } else if (c == U'*') {
      const size_t start = i;
      while (i < chars.size() && chars[i] == U'*') ++i;
      const size_t count = i - start;
      if (count > 2) return pattern_error(start + 2, kMixedStars);
      if (count == 1) {
        out.tokens_.push_back(Token{Kind::AnySequence, 0, {}});
        continue;
      }
      if (start != 0 && chars[start - 1] != U'/') return pattern_error(start - 1, kRecursiveComponent);
      if (i < chars.size() && chars[i] == U'/') {
        ++i;  // the separator belongs to the recursive component
      } else if (i != chars.size()) {
        return pattern_error(i, kRecursiveComponent);
      }
      const bool after_recursive = out.tokens_.size() > 1 && out.tokens_.back().kind == Kind::AnyRecursiveSequence;
      if (!after_recursive) out.tokens_.push_back(Token{Kind::AnyRecursiveSequence, 0, {}});
    } else if (c == U'[') {
      // "]" straight after "[" or "[!" is a listed character, so the search
      // for the closing bracket starts one further on.
      if (i + 4 <= chars.size() && chars[i + 1] == U'!') {
        size_t close = find_close(chars, i + 3);
        if (close != std::u32string::npos) {
          out.tokens_.push_back({Kind::AnyExcept, 0, parse_set(chars, i + 2, close)});
          i = close + 1;
          continue;
        }
      } else if (i + 3 <= chars.size() && chars[i + 1] != U'!') {
        size_t close = find_close(chars, i + 2);
        if (close != std::u32string::npos) {
          out.tokens_.push_back({Kind::AnyWithin, 0, parse_set(chars, i + 1, close)});
          i = close + 1;
          continue;
        }
      }
      return pattern_error(i, kInvalidRange);
    } else {
      out.tokens_.push_back(Token{Kind::Char, c, {}});
      ++i;
    }
  }
  return out;
}

bool GlobPattern::matches(std::string_view path) const {
  std::u32string chars = utf8_code_points(path);
  if (options_.any_separator) std::replace(chars.begin(), chars.end(), U'\\', U'/');
  return match_from(chars, 0, 0) == Outcome::Match;
}

GlobPattern::Outcome GlobPattern::match_from(const std::u32string& path, size_t at, size_t token) const {
  for (size_t t = token; t < tokens_.size(); ++t) {
    const Token& tok = tokens_[t];
    if (tok.kind == Kind::AnySequence || tok.kind == Kind::AnyRecursiveSequence) {
      Outcome empty = match_from(path, at, t + 1);
      if (empty != Outcome::SubPatternMismatch) return empty;
      while (at < path.size()) {
        const bool separator = path[at] == U'/';
        ++at;
        // "**" may only stop after a separator.
        if (tok.kind == Kind::AnyRecursiveSequence && !separator) continue;
        Outcome longer = match_from(path, at, t + 1);
        if (longer != Outcome::SubPatternMismatch) return longer;
      }
      continue;
    }
    if (at >= path.size()) return Outcome::EntirePatternMismatch;
    const char32_t c = path[at++];
    bool ok = false;
    switch (tok.kind) {
      case Kind::AnyChar: ok = true; break;
      case Kind::AnyWithin: ok = in_set(tok.set, c); break;
      case Kind::AnyExcept: ok = !in_set(tok.set, c); break;
      case Kind::Char: ok = chars_equal(c, tok.ch); break;
      default: break;
    }
    if (!ok) return Outcome::SubPatternMismatch;
  }
  return at >= path.size() ? Outcome::Match : Outcome::SubPatternMismatch;
}

}  // namespace zarvo
