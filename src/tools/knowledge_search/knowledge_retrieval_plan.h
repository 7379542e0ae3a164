// The retrieval plan a knowledge search reports, and the one name of its
// lexical engine shared with the evidence pack's plan.
#pragma once

#include <string_view>

#include "json/json_write.h"

namespace zarvo {

inline constexpr std::string_view kKnowledgeLexicalEngine = "sqlite-fts5-unicode61+sqlite-fts5-bm25";

// {retrievalMode, searchMode, queryLanguage, lexicalEngine, lexicalFallback,
// languageAwareRanking, granularity, citationRequirement, documentTypeHints,
// rerankers}; a value the profile lacks is null.
Json build_retrieval_plan(const Json& profile, bool hybrid, std::string_view search_mode);

}  // namespace zarvo
