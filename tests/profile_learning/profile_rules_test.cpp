// The deterministic statistics and advice of a learning run, case by case.
#include <gtest/gtest.h>

#include "profile_learning/profile_advice.h"
#include "profile_learning/profile_statistics.h"

namespace zarvo {
namespace {

AccountPostSample titled(std::string title, std::string content = "") {
  AccountPostSample s;
  s.title = std::move(title);
  s.content = std::move(content);
  s.kind = "post";
  return s;
}

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

std::vector<std::string> names(const std::vector<PatternStat>& stats) {
  std::vector<std::string> out;
  for (const PatternStat& s : stats) out.push_back(s.name);
  return out;
}

TEST(ProfileStatistics, PercentRoundsHalvesAwayFromZero) {
  struct Case {
    uint64_t count;
    size_t samples;
    double percent;
  };
  for (Case c : {Case{1, 3, 33.3}, Case{2, 3, 66.7}, Case{1, 8, 12.5}, Case{1, 16, 6.3}, Case{3, 3, 100.0},
                 Case{3, 7, 42.9}, Case{5, 2, 250.0}, Case{1, 0, 0.0}})
    EXPECT_EQ(pattern_percent(c.count, c.samples), c.percent) << c.count << "/" << c.samples;
}

TEST(ProfileStatistics, NoSamplesGiveEmptyLists) {
  std::vector<AccountPostSample> none;
  EXPECT_TRUE(detect_title_patterns(none).empty());
  EXPECT_TRUE(detect_opening_patterns(none).empty());
  EXPECT_TRUE(detect_cta_patterns(none).empty());
  EXPECT_TRUE(count_topic_tags(none).empty());
  EXPECT_TRUE(select_top_posts(none, 10).empty());
  EXPECT_TRUE(extract_opinion_candidates(none).empty());
  EXPECT_TRUE(extract_value_words(none).empty());
}

TEST(ProfileStatistics, TitlePatternsCountEachRowOncePerSample) {
  std::vector<PatternStat> stats = detect_title_patterns({titled("3个方法？"), titled("为什么"), titled("３个")});
  // 疑问型 2, then 教程型 and 数字型 with 1 each by name bytes; full-width digits are no digits.
  ASSERT_EQ(names(stats), (std::vector<std::string>{"疑问型", "教程型", "数字型"}));
  EXPECT_EQ(stats[0].count, 2u);
  EXPECT_EQ(stats[2].count, 1u);
  EXPECT_EQ(stats[2].examples, std::vector<std::string>{"3个方法？"});
}

TEST(ProfileStatistics, ExamplesAreTheFirstThreeTitles) {
  std::vector<AccountPostSample> samples{titled("1a"), titled("b"), titled("2c"), titled("d"),
                                         titled("3e"), titled("f"), titled("g")};
  std::vector<PatternStat> stats = detect_title_patterns(samples);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].count, 3u);
  EXPECT_EQ(stats[0].percent, 42.9);
  EXPECT_EQ(stats[0].examples, (std::vector<std::string>{"1a", "2c", "3e"}));
  samples.back() = titled("4g");
  stats = detect_title_patterns(samples);
  EXPECT_EQ(stats[0].count, 4u);
  EXPECT_EQ(stats[0].examples.size(), 3u);
}

TEST(ProfileStatistics, BlankTitleExampleIsTheMatchedTextCut) {
  std::string content = "码住" + repeat("字", 98);
  std::vector<PatternStat> stats = detect_cta_patterns({titled("  ", content)});
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].name, "收藏引导");
  EXPECT_EQ(stats[0].examples, std::vector<std::string>{"码住" + repeat("字", 37) + "…"});
}

TEST(ProfileStatistics, OpeningIsTheFirst80Characters) {
  std::string at_79 = repeat("字", 78) + "最近" + repeat("字", 10);
  std::string at_80 = repeat("字", 79) + "最近" + repeat("字", 10);
  EXPECT_EQ(names(detect_opening_patterns({titled("t", at_79)})), std::vector<std::string>{"故事开头"});
  EXPECT_TRUE(detect_opening_patterns({titled("t", at_80)}).empty());
}

TEST(ProfileStatistics, TopicTagsAreNormalisedCountedAndCut) {
  AccountPostSample a = titled("A");
  a.tags = {"#护肤", "#", "# 护肤"};
  AccountPostSample b = titled("B");
  b.tags = {"##护肤"};
  AccountPostSample c = titled("");
  c.tags = {" 护肤 ", "护肤"};
  std::vector<PatternStat> stats = count_topic_tags({a, b, c});
  ASSERT_EQ(names(stats), (std::vector<std::string>{"护肤", " 护肤"}));
  EXPECT_EQ(stats[0].count, 4u);
  EXPECT_EQ(stats[0].percent, 133.3);
  EXPECT_EQ(stats[0].examples, (std::vector<std::string>{"A", "B", ""}));

  AccountPostSample many = titled("m");
  for (char letter = 'm'; letter >= 'a'; --letter) many.tags.push_back(std::string(1, letter));
  std::vector<PatternStat> cut = count_topic_tags({many});
  ASSERT_EQ(cut.size(), 12u);
  EXPECT_EQ(cut.front().name, "a");
  EXPECT_EQ(cut.back().name, "l");
}

TEST(ProfileStatistics, OpinionSentencesAndTheirLimit) {
  // 13 characters, a full-width exclamation mark, then 4 characters.
  std::vector<OpinionCandidate> found =
      extract_opinion_candidates({titled("来源", "我觉得这件事情真的很值得做！其实不错")});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].match_type, "判断词");
  EXPECT_EQ(found[0].sentence, "我觉得这件事情真的很值得做");
  EXPECT_EQ(found[0].source_title, "来源");

  EXPECT_EQ(extract_opinion_candidates({titled("t", "看起来是这样但其实不对的")})[0].match_type, "判断词");

  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "第" + std::to_string(i) + "句所以要多做练习。";
  AccountPostSample later = titled("later", "我觉得后面的样本不会被读到。");
  found = extract_opinion_candidates({titled("t", sixty), later});
  ASSERT_EQ(found.size(), 40u);
  for (const OpinionCandidate& c : found) EXPECT_EQ(c.match_type, "总结");
  EXPECT_EQ(found.back().sentence, "第39句所以要多做练习");

  EXPECT_EQ(split_opinion_sentences("a\r b. c；d?e!f\ng"), (std::vector<std::string>{"a\r b. c；d", "e", "f", "g"}));
}

TEST(ProfileStatistics, TopPostsByEngagementThenLikes) {
  auto post = [](std::string id, PostStats stats) {
    AccountPostSample s = titled(id);
    s.id = std::move(id);
    s.stats = stats;
    return s;
  };
  // Scores: a 10, b 10 with more likes, c 10 as a, d 12 (views do not count).
  std::vector<AccountPostSample> top = select_top_posts({post("a", {4, 3, 0, 0, 0}), post("b", {10, 0, 0, 0, 0}),
                                                         post("c", {4, 3, 0, 0, 999}), post("d", {0, 0, 0, 3, 0})},
                                                        3);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].id, "d");
  EXPECT_EQ(top[1].id, "b");
  EXPECT_EQ(top[2].id, "a");
}

TEST(ProfileStatistics, ValueWordsAreShortIdeographRuns) {
  std::vector<PatternStat> words = extract_value_words({titled("", "护肤 干皮 我们 ABC 护肤品推荐")});
  EXPECT_EQ(names(words), (std::vector<std::string>{"干皮", "护肤", "护肤品推荐"}));
  EXPECT_EQ(words[0].count, 1u);
  EXPECT_EQ(names(extract_value_words({titled("", "护肤！")})), std::vector<std::string>{"护肤"});
  EXPECT_TRUE(extract_value_words({titled("", "护肤!")}).empty());
  EXPECT_TRUE(extract_value_words({titled("", "一二三四五六七 好")}).empty());
  // "#" is a space in the content; the title joins after one space.
  EXPECT_EQ(names(extract_value_words({titled("早餐", "#早餐")})), std::vector<std::string>{"早餐"});
  EXPECT_EQ(extract_value_words({titled("早餐", "#早餐")})[0].count, 2u);
}

TEST(ProfileAdvice, NoSamples) {
  ProfileLearningStats stats;
  std::vector<AccountPostSample> none;
  EXPECT_TRUE(derive_body_structure_rules(none).empty());
  EXPECT_TRUE(derive_media_advice(none).empty());
  EXPECT_TRUE(derive_style_rules(none, stats).empty());
  stats.guardrails = derive_guardrails(none, stats);
  EXPECT_EQ(stats.guardrails.size(), 2u);
  EXPECT_EQ(derive_topic_opportunities(stats),
            std::vector<std::string>{"- 继续导入更多历史内容后，再生成更具体的选题机会。"});
  std::vector<MemoryCandidateSeed> seeds = derive_memory_candidate_seeds(stats);
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_EQ(seeds[0].kind, "account_guardrail");
  EXPECT_EQ(seeds[0].text, "不要编造该账号从未表达过的个人经历、数据或产品效果。");
  EXPECT_EQ(seeds[0].confidence, 0.7);
  EXPECT_TRUE(seeds[0].evidence_post_ids.empty());
}

TEST(ProfileAdvice, BodyLengthBands) {
  struct Case {
    std::vector<int> lengths;
    const char* line;
  };
  std::vector<Case> cases{
      {{179}, "- 历史正文平均约 179 字，偏短表达；生成内容时用核心观点先行，避免长篇铺陈。"},
      {{180}, "- 历史正文平均约 180 字，适合中等长度的经验分享；避免把观点写成过短口号。"},
      {{449}, "- 历史正文平均约 449 字，适合中等长度的经验分享；避免把观点写成过短口号。"},
      {{450}, "- 历史正文平均约 450 字，偏信息密度型；生成内容时要保留分段、步骤和具体细节。"},
      {{100, 261}, "- 历史正文平均约 180 字，适合中等长度的经验分享；避免把观点写成过短口号。"},
  };
  for (const Case& c : cases) {
    std::vector<AccountPostSample> samples;
    for (int n : c.lengths) samples.push_back(titled("t", repeat("字", n)));
    EXPECT_EQ(derive_body_structure_rules(samples), std::vector<std::string>{c.line});
  }
  std::vector<std::string> lines =
      derive_body_structure_rules({titled("t", "记于2021.05"), titled("t", "a"), titled("t", "b")});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "- 历史内容经常使用列表/编号结构，适合把方法拆成可执行步骤。");
}

TEST(ProfileAdvice, StyleRules) {
  ProfileLearningStats stats;
  stats.title_patterns = {PatternStat{"数字型", 3, 42.9, {}}};
  stats.opening_patterns = {PatternStat{"故事开头", 1, 10, {}}};
  for (const char* tag : {"a", "b", "c", "d", "e", "f", "g"}) stats.topic_tags.push_back(PatternStat{tag, 1, 10, {}});
  std::vector<AccountPostSample> seven(7, titled("t"));
  std::vector<std::string> rules = derive_style_rules(seven, stats);
  EXPECT_EQ(rules, (std::vector<std::string>{
                       "- 标题优先参考「数字型」模式；历史样本中出现 3 次，占比 42.9%。",
                       "- 开头可优先采用「故事开头」；先给读者一个明确进入点，再展开细节。",
                       "- 选题优先围绕已验证的内容支柱：#a #b #c #d #e。",
                       "- 历史内容较少依赖显式 CTA，优先让正文自身具备收藏或评论价值。",
                   }));
  stats.title_patterns = {PatternStat{"数字型", 5, 100.0, {}}};
  EXPECT_EQ(derive_style_rules(seven, stats)[0], "- 标题优先参考「数字型」模式；历史样本中出现 5 次，占比 100%。");

  ProfileLearningStats plain;
  EXPECT_EQ(derive_style_rules(std::vector<AccountPostSample>(4, titled("t")), plain),
            std::vector<std::string>{"- 保持历史内容中反复出现的主题和表达方式，避免突然切换账号人设。"});
  EXPECT_TRUE(derive_style_rules(std::vector<AccountPostSample>(2, titled("t")), plain).empty());
  EXPECT_EQ(derive_style_rules(std::vector<AccountPostSample>(5, titled("t")), plain),
            std::vector<std::string>{"- 历史内容较少依赖显式 CTA，优先让正文自身具备收藏或评论价值。"});
}

TEST(ProfileAdvice, MediaLines) {
  const std::string pictures = "- 历史内容经常依赖图片或视频素材，生成稿件时同步规划封面、画面和脚本。";
  const std::string video = "- 视频/多媒体内容占比较高，脚本要把前三秒钩子和画面承接写清楚。";
  auto with_media = [](uint64_t count, std::string kind = "post") {
    AccountPostSample s = titled("t");
    s.media_count = count;
    s.kind = std::move(kind);
    return s;
  };
  EXPECT_EQ(derive_media_advice({with_media(1), with_media(1), with_media(0), with_media(0)}),
            std::vector<std::string>{pictures});
  EXPECT_EQ(derive_media_advice({with_media(3), with_media(0), with_media(0)}), std::vector<std::string>{video});
  EXPECT_EQ(derive_media_advice({with_media(0, "short_video")}), std::vector<std::string>{video});
}

TEST(ProfileAdvice, GuardrailsAndSeeds) {
  ProfileLearningStats stats;
  stats.opinion_candidates = {OpinionCandidate{"s", "p", "t", 1, "判断词"}};
  std::vector<AccountPostSample> five(5, titled("t"));
  stats.guardrails = derive_guardrails(five, stats);
  ASSERT_EQ(stats.guardrails.size(), 4u);
  EXPECT_EQ(stats.guardrails[2], "- 不要突然加入大量\u201C点赞收藏关注\u201D等强 CTA，历史内容并不依赖这种口吻。");
  stats.style_rules = {"- - r1", "- r2", "- r3", "- r4", "- r5", "- r6"};
  for (const char* id : {"a", "", "b", "", "c", "d"}) {
    AccountPostSample post = titled("t");
    post.id = id;
    stats.top_posts.push_back(post);
  }
  std::vector<MemoryCandidateSeed> seeds = derive_memory_candidate_seeds(stats);
  ASSERT_EQ(seeds.size(), 7u);
  EXPECT_EQ(seeds[0].text, "r1");
  EXPECT_EQ(seeds[0].kind, "account_preference");
  EXPECT_EQ(seeds[0].confidence, 0.74);
  EXPECT_EQ(seeds[3].text, "r4");
  EXPECT_EQ(seeds[4].kind, "account_guardrail");
  EXPECT_EQ(seeds[6].text, "不要突然加入大量\u201C点赞收藏关注\u201D等强 CTA，历史内容并不依赖这种口吻。");
  EXPECT_EQ(seeds[0].evidence_post_ids, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ProfileAdvice, TopicOpportunities) {
  ProfileLearningStats stats;
  stats.topic_tags = {PatternStat{"护肤", 2, 50, {}}};
  stats.title_patterns = {PatternStat{"教程型", 2, 50, {}}};
  EXPECT_EQ(derive_topic_opportunities(stats),
            (std::vector<std::string>{"- 围绕 #护肤 做更细的系列化选题，把历史高频主题拆成入门、进阶、案例、复盘四类。",
                                      "- 用「教程型」标题模式复用到新的细分问题上，验证是否仍然稳定。"}));
}

}  // namespace
}  // namespace zarvo
