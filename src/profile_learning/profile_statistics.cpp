// The fixed keyword tables and counting rules of the learning statistics.
#include "profile_learning/profile_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "core/utf8.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"

namespace zarvo {

namespace {

struct PatternRow {
  std::string_view label;
  std::vector<std::string_view> keywords;
};

const std::vector<PatternRow>& title_pattern_table() {
  static const std::vector<PatternRow> table{
      {"数字型", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"疑问型", {"?", "？", "怎么", "如何", "为什么", "什么"}},
      {"教程型", {"教程", "手把手", "保姆级", "步骤", "方法", "攻略"}},
      {"避坑提醒型", {"避坑", "别", "不要", "千万", "踩坑"}},
      {"经验复盘型", {"经验", "心得", "复盘", "总结", "分享"}},
      {"强语气型", {"太", "真的", "绝了", "必须", "建议"}},
  };
  return table;
}

const std::vector<PatternRow>& opening_pattern_table() {
  static const std::vector<PatternRow> table{
      {"故事开头", {"那天", "有一次", "最近", "上周", "去年", "刚开始"}},
      {"反问开头", {"你有没有", "你是不是", "为什么", "难道", "吗"}},
      {"观点直抛", {"我觉得", "我认为", "其实", "本质上", "说白了"}},
      {"结果先行", {"终于", "已经", "拿到", "做到了", "涨了"}},
      {"教程直入", {"今天", "分享", "教你", "步骤", "方法"}},
  };
  return table;
}

const std::vector<PatternRow>& cta_pattern_table() {
  static const std::vector<PatternRow> table{
      {"收藏引导", {"收藏", "码住", "先存", "mark"}},
      {"评论引导", {"评论", "留言", "告诉我", "你们觉得"}},
      {"关注引导", {"关注", "点个关注", "持续更新"}},
      {"私信引导", {"私信", "后台", "回复"}},
  };
  return table;
}

const std::vector<PatternRow>& opinion_marker_table() {
  static const std::vector<PatternRow> table{
      {"判断词", {"我觉得", "我认为", "其实", "本质上", "说白了", "核心是", "关键在于"}},
      {"转折", {"但其实", "然而", "与其", "看起来", "实际上", "不是"}},
      {"总结", {"所以", "因此", "这说明", "这意味着", "总结一下", "换句话说"}},
  };
  return table;
}

constexpr std::array<std::string_view, 40> kValueWordStopWords{"时候", "自己", "觉得", "一个", "一些", "一下", "一样",
                                                               "一直", "一起", "可以", "没有", "什么", "这个", "那个",
                                                               "这样", "如果", "因为", "所以", "但是", "然后", "还是",
                                                               "已经", "非常", "真的", "感觉", "知道", "现在", "时间",
                                                               "东西", "事情", "问题", "方法", "内容", "大家", "我们",
                                                               "他们", "很多", "一点", "其实", "只是"};

constexpr size_t kOpeningChars = 80;
constexpr size_t kExampleChars = 40;
constexpr size_t kMaxExamples = 3;
constexpr size_t kMaxTopicTags = 12;
constexpr size_t kMaxOpinions = 40;
constexpr size_t kOpinionMinChars = 8;
constexpr size_t kOpinionSentenceChars = 120;
constexpr size_t kOpinionTitleChars = 40;
constexpr size_t kMaxValueWords = 15;

bool contains(std::string_view text, std::string_view keyword) { return text.find(keyword) != std::string_view::npos; }

// Count descending, then name bytes ascending; stable.
void sort_pattern_stats(std::vector<PatternStat>& stats) {
  std::stable_sort(stats.begin(), stats.end(), [](const PatternStat& a, const PatternStat& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.name < b.name;
  });
}

enum class MatchedText { title, opening, content };

std::string_view matched_text_of(const AccountPostSample& sample, MatchedText which) {
  switch (which) {
    case MatchedText::title: return sample.title;
    case MatchedText::opening: return text_char_prefix(sample.content, kOpeningChars);
    case MatchedText::content: return sample.content;
  }
  return {};
}

std::vector<PatternStat> detect_keyword_patterns(const std::vector<AccountPostSample>& samples,
                                                 const std::vector<PatternRow>& table, MatchedText which) {
  std::vector<PatternStat> stats;
  for (const PatternRow& row : table) {
    PatternStat stat;
    stat.name = std::string(row.label);
    for (const AccountPostSample& sample : samples) {
      std::string_view text = matched_text_of(sample, which);
      bool matched = std::any_of(row.keywords.begin(), row.keywords.end(),
                                 [&](std::string_view keyword) { return contains(text, keyword); });
      if (!matched) continue;
      ++stat.count;
      if (stat.examples.size() < kMaxExamples) stat.examples.push_back(pattern_example_text(sample, text));
    }
    if (stat.count == 0) continue;
    stat.percent = pattern_percent(stat.count, samples.size());
    stats.push_back(std::move(stat));
  }
  sort_pattern_stats(stats);
  return stats;
}

// The tag trimmed, every leading "#" removed.
std::string normalized_tag(std::string_view tag) {
  std::string_view text = trim_view(tag);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return std::string(text);
}

bool is_value_word_separator(char32_t cp) {
  switch (cp) {
    case U'"':
    case U'\'':
    case U'(':
    case U')':
    case U'-':
    case U'/':
    case U'[':
    case U']':
    case U'\uFF01':
    case U'\uFF08':
    case U'\uFF09':
    case U'\uFF0C':
    case U'\uFF1A':
    case U'\uFF1B':
    case U'\uFF1F':
    case U'\u3001':
    case U'\u3002':
    case U'\u300A':
    case U'\u300B':
    case U'\u3010':
    case U'\u3011': return true;
    default: return false;
  }
}

bool is_value_word(std::string_view piece) {
  size_t chars = text_char_count(piece);
  if (chars < 2 || chars > 6) return false;
  if (std::find(kValueWordStopWords.begin(), kValueWordStopWords.end(), piece) != kValueWordStopWords.end())
    return false;
  for (size_t i = 0; i < piece.size();) {
    char32_t cp = 0;
    size_t len = utf8_decode_at(piece, i, cp);
    if (len == 0 || cp < 0x4E00 || cp > 0x9FFF) return false;
    i += len;
  }
  return true;
}

// The pieces of `text` between separators (white space and the table's
// punctuation), trimmed, empty ones left out.
std::vector<std::string_view> value_word_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  size_t i = 0;
  auto close = [&](size_t end) {
    std::string_view piece = trim_view(text.substr(start, end - start));
    if (!piece.empty()) pieces.push_back(piece);
  };
  while (i < text.size()) {
    size_t space_len = 0;
    bool separator = is_space_char_at(text, i, space_len);
    size_t len = space_len;
    if (!separator) {
      char32_t cp = 0;
      len = utf8_decode_at(text, i, cp);
      if (len == 0) {
        len = 1;
      } else {
        separator = is_value_word_separator(cp);
      }
    }
    if (separator) {
      close(i);
      start = i + len;
    }
    i += len;
  }
  close(text.size());
  return pieces;
}

}  // namespace

double pattern_percent(uint64_t count, size_t sample_count) {
  if (sample_count == 0) return 0;
  double share = static_cast<double>(count) / static_cast<double>(sample_count);
  return std::round(share * 1000.0) / 10.0;
}

std::string pattern_example_text(const AccountPostSample& sample, std::string_view matched_text) {
  if (!is_blank(sample.title)) return sample.title;
  return truncate_with_ellipsis(matched_text, kExampleChars);
}

std::vector<PatternStat> detect_title_patterns(const std::vector<AccountPostSample>& samples) {
  return detect_keyword_patterns(samples, title_pattern_table(), MatchedText::title);
}

std::vector<PatternStat> detect_opening_patterns(const std::vector<AccountPostSample>& samples) {
  return detect_keyword_patterns(samples, opening_pattern_table(), MatchedText::opening);
}

std::vector<PatternStat> detect_cta_patterns(const std::vector<AccountPostSample>& samples) {
  return detect_keyword_patterns(samples, cta_pattern_table(), MatchedText::content);
}

std::vector<PatternStat> count_topic_tags(const std::vector<AccountPostSample>& samples) {
  std::map<std::string, PatternStat> entries;
  for (const AccountPostSample& sample : samples) {
    for (const std::string& tag : sample.tags) {
      std::string name = normalized_tag(tag);
      if (name.empty()) continue;
      PatternStat& entry = entries[name];
      entry.name = name;
      ++entry.count;
      if (entry.examples.size() < kMaxExamples) entry.examples.push_back(sample.title);
    }
  }
  std::vector<PatternStat> stats;
  for (auto& [name, entry] : entries) {
    entry.percent = pattern_percent(entry.count, samples.size());
    stats.push_back(std::move(entry));
  }
  sort_pattern_stats(stats);
  if (stats.size() > kMaxTopicTags) stats.resize(kMaxTopicTags);
  return stats;
}

int64_t engagement_score(const AccountPostSample& sample) {
  const PostStats& s = sample.stats;
  // Wrapping arithmetic: absurd counts must not overflow into undefined behaviour.
  uint64_t score = static_cast<uint64_t>(s.likes) + 2 * static_cast<uint64_t>(s.collects) +
                   3 * static_cast<uint64_t>(s.comments) + 4 * static_cast<uint64_t>(s.shares);
  return static_cast<int64_t>(score);
}

std::vector<AccountPostSample> select_top_posts(const std::vector<AccountPostSample>& samples, size_t limit) {
  std::vector<AccountPostSample> top = samples;
  std::stable_sort(top.begin(), top.end(), [](const AccountPostSample& a, const AccountPostSample& b) {
    int64_t score_a = engagement_score(a);
    int64_t score_b = engagement_score(b);
    if (score_a != score_b) return score_a > score_b;
    return a.stats.likes > b.stats.likes;
  });
  if (top.size() > limit) top.resize(limit);
  return top;
}

std::vector<std::string> split_opinion_sentences(std::string_view content) {
  std::vector<std::string> sentences;
  size_t start = 0;
  auto close = [&](size_t end) {
    std::string_view piece = trim_view(content.substr(start, end - start));
    if (!piece.empty()) sentences.emplace_back(piece);
  };
  for (size_t i = 0; i < content.size();) {
    char32_t cp = 0;
    size_t len = utf8_decode_at(content, i, cp);
    if (len == 0) {
      ++i;
      continue;
    }
    if (cp == U'\n' || cp == U'!' || cp == U'?' || cp == U'\u3002' || cp == U'\uFF01' || cp == U'\uFF1F') {
      close(i);
      start = i + len;
    }
    i += len;
  }
  close(content.size());
  return sentences;
}

std::vector<OpinionCandidate> extract_opinion_candidates(const std::vector<AccountPostSample>& samples) {
  std::vector<OpinionCandidate> candidates;
  for (const AccountPostSample& sample : samples) {
    for (const std::string& sentence : split_opinion_sentences(sample.content)) {
      if (candidates.size() >= kMaxOpinions) return candidates;
      if (text_char_count(sentence) < kOpinionMinChars) continue;
      for (const PatternRow& group : opinion_marker_table()) {
        bool matched = std::any_of(group.keywords.begin(), group.keywords.end(),
                                   [&](std::string_view marker) { return contains(sentence, marker); });
        if (!matched) continue;
        candidates.push_back(OpinionCandidate{truncate_with_ellipsis(sentence, kOpinionSentenceChars), sample.id,
                                              truncate_with_ellipsis(sample.title, kOpinionTitleChars),
                                              sample.stats.likes, std::string(group.label)});
        break;
      }
    }
    if (candidates.size() >= kMaxOpinions) break;
  }
  return candidates;
}

std::vector<PatternStat> extract_value_words(const std::vector<AccountPostSample>& samples) {
  std::map<std::string, uint64_t, std::less<>> counts;
  for (const AccountPostSample& sample : samples) {
    std::string text = replace_all(sample.content, "#", " ") + " " + sample.title;
    for (std::string_view piece : value_word_pieces(text))
      if (is_value_word(piece)) ++counts[std::string(piece)];
  }
  std::vector<PatternStat> stats;
  size_t divisor = std::max<size_t>(samples.size(), 1);
  for (const auto& [word, count] : counts)
    stats.push_back(PatternStat{word, count, pattern_percent(count, divisor), {}});
  sort_pattern_stats(stats);
  if (stats.size() > kMaxValueWords) stats.resize(kMaxValueWords);
  return stats;
}

}  // namespace zarvo
