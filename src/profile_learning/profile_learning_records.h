// The records of one profile learning run: an imported post as the learner
// reads it, its engagement counts, the counted patterns, opinion sentences and
// proposed memories, and the run's statistics that every output is written
// from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// The engagement counts of one post.
struct PostStats {
  int64_t likes = 0;
  int64_t collects = 0;
  int64_t comments = 0;
  int64_t shares = 0;
  int64_t views = 0;

  bool operator==(const PostStats&) const = default;

  static constexpr std::string_view record_name = "PostStats";
  template <class Self = PostStats>
  static constexpr auto record_fields() {
    return std::tuple{
        field("likes", &Self::likes),   field("collects", &Self::collects), field("comments", &Self::comments),
        field("shares", &Self::shares), field("views", &Self::views),
    };
  }
};

// One post file of the account's "posts" folder; every text trimmed, an
// absent one empty.
struct AccountPostSample {
  std::string id;
  std::string title;
  std::string content;
  std::string url;
  std::string published_at;
  std::string kind;
  std::vector<std::string> tags;
  PostStats stats;
  uint64_t media_count = 0;

  bool operator==(const AccountPostSample&) const = default;
};

// One counted pattern: a title kind, an opening kind, a call to action, a
// tag or a word.
struct PatternStat {
  std::string name;
  uint64_t count = 0;
  double percent = 0;
  std::vector<std::string> examples;

  bool operator==(const PatternStat&) const = default;

  static constexpr std::string_view record_name = "PatternStat";
  template <class Self = PatternStat>
  static constexpr auto record_fields() {
    return std::tuple{
        field("name", &Self::name),
        field("count", &Self::count),
        field("percent", &Self::percent),
        field("examples", &Self::examples),
    };
  }
};

// One sentence of a post that reads as an opinion.
struct OpinionCandidate {
  std::string sentence;
  std::string source_post_id;
  std::string source_title;
  int64_t source_likes = 0;
  std::string match_type;

  bool operator==(const OpinionCandidate&) const = default;

  static constexpr std::string_view record_name = "OpinionCandidate";
  template <class Self = OpinionCandidate>
  static constexpr auto record_fields() {
    return std::tuple{
        field("sentence", &Self::sentence),        field("sourcePostId", &Self::source_post_id),
        field("sourceTitle", &Self::source_title), field("sourceLikes", &Self::source_likes),
        field("matchType", &Self::match_type),
    };
  }
};

// One memory the run proposes for the account.
struct MemoryCandidateSeed {
  std::string kind;  // "account_preference" or "account_guardrail"
  std::string text;
  std::vector<std::string> evidence_post_ids;
  double confidence = 0;

  bool operator==(const MemoryCandidateSeed&) const = default;
};

// The statistics of one run, filled step by step by the rules and read by
// every writer of the run's files.
struct ProfileLearningStats {
  std::vector<PatternStat> title_patterns;
  std::vector<PatternStat> opening_patterns;
  std::vector<PatternStat> cta_patterns;
  std::vector<std::string> body_structure;
  std::vector<std::string> style_rules;
  std::vector<std::string> media_advice;
  std::vector<std::string> guardrails;
  std::vector<std::string> topic_opportunities;
  std::vector<PatternStat> topic_tags;
  std::vector<AccountPostSample> top_posts;
  std::vector<OpinionCandidate> opinion_candidates;
  std::vector<PatternStat> value_words;
  std::vector<MemoryCandidateSeed> memory_candidate_seeds;
  std::vector<std::string> limitations;
  uint64_t post_count = 0;
  uint64_t content_complete_count = 0;
};

// What a learning run answers on success.
struct ProfileLearningResult {
  std::string generated_at;
  uint64_t post_count = 0;
  bool ready_for_runtime = false;
};

// The JSON forms ("count", "examples", "name", "percent" and "matchType",
// "sentence", "sourceLikes", "sourcePostId", "sourceTitle").
Json pattern_stat_to_value(const PatternStat& stat);
Json opinion_candidate_to_value(const OpinionCandidate& candidate);

// At least 3 samples, one complete, fewer than 3 limitations.
bool ready_for_runtime(const ProfileLearningStats& stats);

}  // namespace zarvo
