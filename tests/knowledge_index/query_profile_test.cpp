// Query cues from the Part's table of cases, and the profile's shape.
#include <gtest/gtest.h>

#include "knowledge_index/query_profile.h"

namespace zarvo {
namespace {

TEST(QueryCues, FollowTheRulesInOrder) {
  struct Case {
    const char* query;
    const char* intent;
    const char* language;
    const char* requirement;
    const char* mode;
  } cases[] = {
      {"  ", "general_research", "other", "flexible", "lexical"},
      {"第3条", "statute_lookup", "zh", "exact_anchor", "lexical"},
      {"第一", "general_research", "zh", "exact_anchor", "lexical"},
      {"Statute of limitations", "general_research", "en", "flexible", "lexical"},
      {"summary of the source code", "statute_lookup", "en", "prefer_exact_anchor", "lexical"},
      {"MULTIPLE DOCUMENTS about leave", "cross_file_synthesis", "en", "flexible", "hybrid"},
      {"case citation", "case_search", "en", "exact_anchor", "hybrid"},
      {"general citation", "general_research", "en", "flexible", "lexical"},
      {"email from the client", "evidence_fact", "en", "prefer_exact_anchor", "hybrid"},
      {"quote the email", "evidence_fact", "en", "exact_anchor", "lexical"},
      {"合同 termination", "contract_clause", "mixed", "prefer_exact_anchor", "lexical"},
      {"合同条款", "statute_lookup", "zh", "exact_anchor", "lexical"},
      {"休假 leave", "general_research", "mixed", "flexible", "hybrid"},
      {"休假安排", "general_research", "zh", "flexible", "lexical"},
  };
  for (const Case& c : cases) {
    Json profile = build_query_profile(detect_query_cues(c.query));
    EXPECT_EQ(profile["intent"], c.intent) << c.query;
    EXPECT_EQ(profile["language"], c.language) << c.query;
    EXPECT_EQ(profile["citationRequirement"], c.requirement) << c.query;
    EXPECT_EQ(profile["granularity"], std::string(c.requirement) == "flexible" ? "section_block" : "citation_span")
        << c.query;
    EXPECT_EQ(profile["recommendedRetrievalMode"], c.mode) << c.query;
    EXPECT_EQ(profile["isBilingual"], std::string(c.language) == "mixed") << c.query;
    EXPECT_EQ(profile.size(), 10u);
    EXPECT_EQ(profile["legalBiases"].size(), 3u);
    EXPECT_EQ(profile["rerankers"], Json::parse(R"(["legal-aware","citation-aware","confidence-aware"])"));
  }
  Json empty = build_query_profile(detect_query_cues(""));
  EXPECT_EQ(empty["documentTypeHints"], Json::parse(R"(["statute","case","contract","commentary"])"));
  EXPECT_EQ(empty["legalBiases"], Json::parse(R"({"preferCurrentAuthority":true,"preferEvidenceArtifacts":false,
                                                 "preferPrimarySources":true})"));
  Json evidence = build_query_profile(detect_query_cues("email from the client"));
  EXPECT_EQ(evidence["legalBiases"]["preferEvidenceArtifacts"], true);
}

}  // namespace
}  // namespace zarvo
