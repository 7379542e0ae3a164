// The deterministic writing advice of a learning run: body length and list
// use, style, media, guardrail and topic lines in Chinese, and the memories
// proposed from them. Pure functions of the samples and the statistics
// filled so far.
#pragma once

#include <string>
#include <vector>

#include "profile_learning/profile_learning_records.h"

namespace zarvo {

std::vector<std::string> derive_body_structure_rules(const std::vector<AccountPostSample>& samples);
// Reads `title_patterns`, `opening_patterns`, `topic_tags`, `cta_patterns`.
std::vector<std::string> derive_style_rules(const std::vector<AccountPostSample>& samples,
                                            const ProfileLearningStats& stats);
std::vector<std::string> derive_media_advice(const std::vector<AccountPostSample>& samples);
// Reads `cta_patterns`, `opinion_candidates`.
std::vector<std::string> derive_guardrails(const std::vector<AccountPostSample>& samples,
                                           const ProfileLearningStats& stats);
// Reads `topic_tags`, `title_patterns`.
std::vector<std::string> derive_topic_opportunities(const ProfileLearningStats& stats);
// Reads `top_posts`, `style_rules`, `guardrails`: at most four preferences,
// then at most three guardrails.
std::vector<MemoryCandidateSeed> derive_memory_candidate_seeds(const ProfileLearningStats& stats);

}  // namespace zarvo
