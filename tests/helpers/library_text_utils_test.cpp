// The file stem of a path and the Markdown list with a placeholder.
#include <gtest/gtest.h>

#include "helpers/text_paths.h"

namespace zarvo {
namespace {

TEST(LibraryTextUtils, FileStem) {
  const std::pair<std::string, std::string> cases[] = {
      {"dir/a.b.png", "a.b"},
      {".env", ".env"},
      {"dir/..", ".."},
      {"/", ""},
      {"", ""},
      {"dir/plain", "plain"},
      {"dir/sub/", "sub"},
      {std::string("x/\xff.png"), ""},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(path_file_stem_text(path), stem) << path;
}

TEST(LibraryTextUtils, ListOrPlaceholder) {
  EXPECT_EQ(format_list_or_placeholder({}, "No hashtags generated."), "- No hashtags generated.\n");
  EXPECT_EQ(format_list_or_placeholder({"#a", "*b*"}, "x"), "- #a\n- *b*\n");
}

}  // namespace
}  // namespace zarvo
