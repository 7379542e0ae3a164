// Unicode lower-casing: the blocks copied without a look-up are those the
// system's tables leave unchanged, and the special forms keep their rules.
#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <vector>

#include "core/utf8.h"
#include "helpers/unicode_lower.h"

namespace zarvo {
namespace {

TEST(UnicodeLower, CaselessBlocksMatchTheSystemsTablesAndSpecialFormsKeepTheirRules) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(locale, static_cast<locale_t>(0));
  for (char32_t cp : {char32_t{0x3000}, char32_t{0xAC00}}) {
    const char32_t last = cp == 0x3000 ? 0x9FFF : 0xD7A3;
    for (; cp <= last; ++cp) {
      ASSERT_EQ(static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale)), cp) << std::hex << uint32_t(cp);
      std::string text;
      utf8_append(text, cp);
      // A capital sigma after a letter ends a word in its final form.
      const bool letter = iswalpha_l(static_cast<wint_t>(cp), locale);
      ASSERT_EQ(unicode_lower("A" + text + "Σ"), "a" + text + (letter ? "ς" : "σ")) << std::hex << uint32_t(cp);
    }
  }
  // Only two characters above ASCII lower-case into ASCII: the Kelvin sign
  // and the capital I with a dot, which the line search relies on.
  std::vector<uint32_t> into_ascii;
  for (uint32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text;
    utf8_append(text, cp);
    const std::string lowered = unicode_lower(text);
    if (std::any_of(lowered.begin(), lowered.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      into_ascii.push_back(cp);
  }
  EXPECT_EQ(into_ascii, (std::vector<uint32_t>{0x130, 0x212A}));
  freelocale(locale);
  EXPECT_EQ(unicode_lower("知识库 KELVIN \xE2\x84\xAA İ ΣΑΣ"), "知识库 kelvin k i\xCC\x87 σας");
  // ASCII after the first character past it: lowered, and a letter before a
  // capital sigma there still makes it final; a stray byte is kept.
  EXPECT_EQ(unicode_lower("É-ABΣ \xFFQ"), "é-abς \xFFq");
}

}  // namespace
}  // namespace zarvo
