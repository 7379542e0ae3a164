// The retrieval plan of a knowledge search.
#include "tools/knowledge_search/knowledge_retrieval_plan.h"

namespace zarvo {

namespace {

Json profile_value(const Json& profile, std::string_view key) {
  if (!profile.is_object()) return nullptr;
  auto it = profile.find(key);
  return it == profile.end() ? Json(nullptr) : *it;
}

}  // namespace

Json build_retrieval_plan(const Json& profile, bool hybrid, std::string_view search_mode) {
  return Json{{"retrievalMode", hybrid ? "hybrid" : "lexical"},
              {"searchMode", std::string(search_mode)},
              {"queryLanguage", profile_value(profile, "language")},
              {"lexicalEngine", std::string(kKnowledgeLexicalEngine)},
              {"lexicalFallback", "sqlite-like"},
              {"languageAwareRanking", true},
              {"granularity", profile_value(profile, "granularity")},
              {"citationRequirement", profile_value(profile, "citationRequirement")},
              {"documentTypeHints", profile_value(profile, "documentTypeHints")},
              {"rerankers", profile_value(profile, "rerankers")}};
}

}  // namespace zarvo
