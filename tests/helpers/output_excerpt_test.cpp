// What a child's output or a provider's body adds to an error text: whole
// when short, else its head and its tail, cut on character boundaries.
#include <gtest/gtest.h>

#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"

namespace zarvo {
namespace {

TEST(OutputExcerpt, ShortOutputIsWholeALongOneKeepsItsHeadAndTail) {
  EXPECT_EQ(output_excerpt(""), "");
  EXPECT_EQ(output_excerpt(std::string(4096, 'a')), std::string(4096, 'a'));
  EXPECT_EQ(output_excerpt("bad \xff byte"), "bad \xEF\xBF\xBD byte");
  const std::string flood = "HEAD" + std::string(50u << 20, 'x') + "TAIL";
  const std::string cut = output_excerpt(flood);
  EXPECT_TRUE(cut.starts_with("HEAD" + std::string(2044, 'x') + "...<truncated:")) << cut.substr(0, 80);
  EXPECT_TRUE(cut.ends_with(">..." + std::string(2044, 'x') + "TAIL"));
  EXPECT_NE(cut.find("...<truncated:" + std::to_string(flood.size() - 4096) + " bytes>..."), std::string::npos);
  EXPECT_EQ(output_excerpt("abcdefghij", 4), "ab...<truncated:6 bytes>...ij");
}

TEST(OutputExcerpt, ACutNeverSplitsACharacter) {
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "界";  // three bytes each
  for (size_t max : {4096u, 4097u, 4098u, 100u, 7u}) {
    const std::string cut = output_excerpt(wide, max);
    EXPECT_TRUE(is_valid_utf8(cut)) << max;
    EXPECT_EQ(cut.find("\xEF\xBF\xBD"), std::string::npos) << max;
    EXPECT_LE(cut.size(), max + 48) << max;
  }
}

TEST(SizeBound, AWholeMebibyteBoundIsSaidInMiB) {
  EXPECT_TRUE(check_size_bound(1u << 20, "提示词", 1u << 20).ok());
  EXPECT_EQ(check_size_bound((1u << 20) + 1, "提示词", 1u << 20).error(), "提示词不能超过 1 MiB");
  EXPECT_EQ(check_size_bound(64 * 1024 + 1, "登录会话").error(), "登录会话不能超过 64 KiB");
}

}  // namespace
}  // namespace zarvo
