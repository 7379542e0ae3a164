// The workspace glob language: the three error messages with their
// character positions, and what matches whole relative paths.
#include <gtest/gtest.h>

#include "tools/workspace_search/glob_pattern.h"

namespace zarvo {
namespace {

std::string compile_error(const std::string& pattern) {
  auto compiled = GlobPattern::compile(pattern);
  return compiled.ok() ? "ok" : compiled.error();
}

TEST(GlobPattern, ErrorsNameTheirZeroBasedCharacterPosition) {
  const std::string recursive = "recursive wildcards must form a single path component";
  const std::string stars = "wildcards are either regular `*` or recursive `**`";
  const std::string range = "invalid range pattern";
  const struct {
    std::string pattern;
    std::string expected;
  } cases[] = {
      {"src/**a", "Pattern syntax error near position 6: " + recursive},
      {"a**/b", "Pattern syntax error near position 0: " + recursive},
      {"x/a**", "Pattern syntax error near position 2: " + recursive},
      {"***", "Pattern syntax error near position 2: " + stars},
      {"a/****/b", "Pattern syntax error near position 4: " + stars},
      {"docs/[abc", "Pattern syntax error near position 5: " + range},
      {"[]", "Pattern syntax error near position 0: " + range},
      {"[!]", "Pattern syntax error near position 0: " + range},
      // Positions count characters, not bytes: "é" is two bytes.
      {"\xC3\xA9/**x", "Pattern syntax error near position 4: " + recursive},
      {"**", "ok"},
      {"**/", "ok"},
      {"a/**/b/**", "ok"},
      {"[]]", "ok"},
      {"[!]]", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(compile_error(c.pattern), c.expected) << c.pattern;
}

TEST(GlobPattern, MatchesWholeRelativePaths) {
  const struct {
    std::string pattern;
    std::string path;
    bool matches;
  } cases[] = {
      {"*.MD", "a/b/readme.md", true},  // "*" crosses "/", ASCII case folds
      {"*.md", "a/b/readme.mdx", false},
      {"**/*", "top.txt", true},
      {"**/*.md", "readme.md", true},
      {"**/*.md", "x/y/readme.md", true},
      {"docs/**/*", "docs/a.md", true},
      {"docs/**/*", "docs/a/b/c.md", true},
      {"docs/**/*", "docsx/a.md", false},
      {"a/**", "a/b/c", true},
      {"a/**/b", "a/b", true},
      {"a/**/b", "ab", false},
      {"?", "/", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"[a-c]?.txt", "B1.txt", true},
      {"[a-c]?.txt", "d1.txt", false},
      {"[!a]x", "ax", false},
      {"[!a]x", "bx", true},
      {"[]]x", "]x", true},
      {"[0-9]", "5", true},
      {".hidden", ".HIDDEN", true},
      {"\xC3\xA9.txt", "\xC3\x89.txt", false},  // no case folding beyond ASCII
      {"\xC3\xA9?", "\xC3\xA9\xC3\xA9", true},  // "?" is one character, not one byte
      {"{a,b}", "a", false},
      {"*a*a*a*a*b", std::string(60, 'a'), false},
  };
  for (const auto& c : cases) {
    auto compiled = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(compiled.ok()) << c.pattern << ": " << compiled.error();
    EXPECT_EQ(compiled->matches(c.path), c.matches) << c.pattern << " vs " << c.path;
  }
}

}  // namespace
}  // namespace zarvo
