// The deterministic statistics of a learning run: title, opening and
// call-to-action patterns, topic tags, best-performing posts, opinion
// sentences and frequent Chinese words, counted from the samples without a
// model. Pure functions of the sample list (most liked first).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "profile_learning/profile_learning_records.h"

namespace zarvo {

std::vector<PatternStat> detect_title_patterns(const std::vector<AccountPostSample>& samples);
std::vector<PatternStat> detect_opening_patterns(const std::vector<AccountPostSample>& samples);
std::vector<PatternStat> detect_cta_patterns(const std::vector<AccountPostSample>& samples);
// At most 12 tags, "#" stripped.
std::vector<PatternStat> count_topic_tags(const std::vector<AccountPostSample>& samples);
// Copies, by likes + 2 collects + 3 comments + 4 shares, then likes.
std::vector<AccountPostSample> select_top_posts(const std::vector<AccountPostSample>& samples, size_t limit);
// At most 40, in sample and sentence order.
std::vector<OpinionCandidate> extract_opinion_candidates(const std::vector<AccountPostSample>& samples);
// At most 15 words of 2 to 6 CJK ideographs.
std::vector<PatternStat> extract_value_words(const std::vector<AccountPostSample>& samples);

// A percentage with one decimal, halves away from zero; 0 with no samples.
double pattern_percent(uint64_t count, size_t sample_count);
// The sample's title, or the matched text cut to 40 characters.
std::string pattern_example_text(const AccountPostSample& sample, std::string_view matched_text);
// The content's sentences: cut at line feeds and ! ? 。！？, trimmed, none empty.
std::vector<std::string> split_opinion_sentences(std::string_view content);
int64_t engagement_score(const AccountPostSample& sample);

}  // namespace zarvo
