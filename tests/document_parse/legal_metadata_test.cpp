// Legal metadata: document type, jurisdiction, authority, weight, dates and
// the superseded mark, and the record's JSON reading rules.
#include "document_parse/legal_metadata.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using Opt = std::optional<std::string>;

TEST(LegalMetadata, ChineseLawsAndTheirWeights) {
  auto civil = extract_legal_metadata("中华人民共和国民法典", "laws/民法典.md", "md", "");
  EXPECT_EQ(civil.document_type, Opt("law"));
  EXPECT_EQ(civil.jurisdiction, Opt("CN-national"));
  EXPECT_EQ(civil.authority, std::nullopt);
  EXPECT_EQ(civil.authority_level, 130);
  EXPECT_EQ(civil.effective_date, std::nullopt);
  EXPECT_EQ(civil.expiry_date, std::nullopt);
  EXPECT_FALSE(civil.is_superseded);

  auto decision = extract_legal_metadata("国务院关于修改部分行政法规的决定", "国务院关于修改部分行政法规的决定.md",
                                         "md", "为了依法推进改革，本决定自2020年5月1日起施行。");
  EXPECT_EQ(decision.document_type, Opt("law"));
  EXPECT_EQ(decision.authority, Opt("国务院"));
  EXPECT_EQ(decision.jurisdiction, Opt("CN-national"));
  EXPECT_EQ(decision.authority_level, 150);
  EXPECT_EQ(decision.effective_date, Opt("2020-05-01"));
  EXPECT_EQ(decision.expiry_date, Opt("2020-05-01"));
}

TEST(LegalMetadata, DocumentTypeRulesInOrder) {
  struct Case {
    Opt title;
    std::string path, type, text;
    Opt expected;
  };
  const Case cases[] = {
      {"Service Contract", "a.md", "md", "", "law"},  // "contract" holds "act"
      {"NDA with Supplier", "a.md", "md", "", "contract"},
      {"民法典解读", "x.md", "md", "", "commentary"},
      {"xyz", "notes.eml", "eml", "hello there", "internal-policy"},
      {"xyz", "notes.txt", "txt", "hello there", "general"},
      {"xyz", "notes.txt", "txt", "the travel policy", "internal-policy"},
      {"xyz", "n.txt", "txt", "see case no. 12", "case"},
  };
  for (const auto& c : cases) {
    auto m = extract_legal_metadata(c.title, c.path, c.type, c.text);
    EXPECT_EQ(m.document_type, c.expected) << c.title.value_or("") << c.path;
  }
  // Title, path and type all empty: combined is three line breaks, blank.
  EXPECT_EQ(extract_legal_metadata(std::nullopt, "", "", "").document_type, std::nullopt);
  EXPECT_EQ(extract_legal_metadata(std::nullopt, "", "", "").authority_level, 20);
}

TEST(LegalMetadata, UnitedStatesJurisdictionAndAuthority) {
  auto state = extract_legal_metadata("terms", "t.txt", "txt", "the laws of the state of new york shall govern");
  EXPECT_EQ(state.jurisdiction, Opt("US-New York Shall Govern"));

  auto federal =
      extract_legal_metadata("memo", "m.txt", "txt",
                             "Filed in the United States District Court for the Southern District of New York.");
  EXPECT_EQ(federal.jurisdiction, Opt("US-federal"));
  EXPECT_EQ(federal.authority, Opt("District Court For The Southern Distr"));
  EXPECT_EQ(federal.document_type, Opt("general"));
  EXPECT_EQ(federal.authority_level, 30);  // 20 + 0 (no Chinese authority) + 10
}

TEST(LegalMetadata, DatesNearKeywordsAndInTheWholeText) {
  struct Case {
    std::string text;
    Opt effective, expiry;
  };
  const Case cases[] = {
      {"expires on 2024-13-01 and 2024-12-31", std::nullopt, "2024-12-31"},
      {"expires on 2024-12-31 and 2024-13-01", "2024-12-31", std::nullopt},
      {"签署于2023年5月1日", "2023-05-01", "2023-05-01"},
      {"dated 2023/5/32", std::nullopt, std::nullopt},
      {"dated 2023.02.31", "2023-02-31", "2023-02-31"},
  };
  for (const auto& c : cases) {
    auto m = extract_legal_metadata("note", "n.txt", "txt", c.text);
    EXPECT_EQ(m.effective_date, c.effective) << c.text;
    EXPECT_EQ(m.expiry_date, c.expiry) << c.text;
  }
}

TEST(LegalMetadata, SupersededMarks) {
  EXPECT_TRUE(extract_legal_metadata("a", "旧版/a.md", "md", "").is_superseded);
  EXPECT_TRUE(extract_legal_metadata("a", "a.md", "md", "This is Obsolete.").is_superseded);
  EXPECT_FALSE(extract_legal_metadata("a", "a.md", "md", "current").is_superseded);
}

TEST(LegalMetadata, JsonFormReadAndWritten) {
  LegalMetadata m;
  m.document_type = "law";
  m.authority_level = 150;
  EXPECT_EQ(write_legal_metadata(m),
            R"({"jurisdiction":null,"authority":null,"authorityLevel":150,"effectiveDate":null,)"
            R"("expiryDate":null,"documentType":"law","isSuperseded":false})");
  EXPECT_EQ(read_legal_metadata(write_legal_metadata(m)).value(), m);
  EXPECT_EQ(read_legal_metadata("{}").value(), LegalMetadata{});
  EXPECT_EQ(read_legal_metadata(R"([null,null,5,null,null,"law",true])").value().authority_level, 5);

  struct Bad {
    std::string text, fragment;
  };
  const Bad bad[] = {
      {R"({"isSuperseded":null})", "invalid type"},
      {R"({"authorityLevel":1.5})", "invalid type"},
      {R"({"authority":"a","authority":"b"})", "duplicate field `authority`"},
      {R"([null,null,5])", "expected struct LegalMetadata with 7 elements"},
      {R"([null,null,5,null,null,"law",true,1])", "trailing characters"},
      {R"("law")", "struct LegalMetadata"},
  };
  for (const auto& b : bad) {
    auto r = read_legal_metadata(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_NE(r.error().find(b.fragment), std::string::npos) << b.text << " -> " << r.error() << "\n";
  }
}

}  // namespace
}  // namespace zarvo
