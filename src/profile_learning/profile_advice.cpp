// The fixed advice lines and memory seeds of a learning run.
#include "profile_learning/profile_advice.h"

#include <algorithm>
#include <string_view>

#include "helpers/text_basics.h"
#include "profile_learning/learning_text.h"

namespace zarvo {

namespace {

constexpr size_t kStyleTopicTags = 5;
constexpr size_t kSeedEvidencePosts = 5;
constexpr size_t kPreferenceSeeds = 4;
constexpr size_t kGuardrailSeeds = 3;
constexpr double kPreferenceConfidence = 0.74;
constexpr double kGuardrailConfidence = 0.7;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

size_t count_samples(const std::vector<AccountPostSample>& samples, bool (*test)(const AccountPostSample&)) {
  return static_cast<size_t>(std::count_if(samples.begin(), samples.end(), test));
}

// The line without every leading "- ".
std::string seed_text(std::string_view line) {
  while (starts_with(line, "- ")) line.remove_prefix(2);
  return std::string(line);
}

}  // namespace

std::vector<std::string> derive_body_structure_rules(const std::vector<AccountPostSample>& samples) {
  std::vector<std::string> lines;
  if (samples.empty()) return lines;
  uint64_t total = 0;
  for (const AccountPostSample& sample : samples) total += text_char_count(sample.content);
  uint64_t average = total / samples.size();
  std::string prefix = "- 历史正文平均约 " + std::to_string(average);
  if (average < 180) {
    lines.push_back(prefix + " 字，偏短表达；生成内容时用核心观点先行，避免长篇铺陈。");
  } else if (average < 450) {
    lines.push_back(prefix + " 字，适合中等长度的经验分享；避免把观点写成过短口号。");
  } else {
    lines.push_back(prefix + " 字，偏信息密度型；生成内容时要保留分段、步骤和具体细节。");
  }
  size_t list_samples = count_samples(samples, [](const AccountPostSample& s) {
    return contains(s.content, "1.") || contains(s.content, "1、") || contains(s.content, "\u2460");
  });
  if (3 * list_samples >= samples.size())
    lines.push_back("- 历史内容经常使用列表/编号结构，适合把方法拆成可执行步骤。");
  return lines;
}

std::vector<std::string> derive_style_rules(const std::vector<AccountPostSample>& samples,
                                            const ProfileLearningStats& stats) {
  std::vector<std::string> lines;
  if (!stats.title_patterns.empty()) {
    const PatternStat& p = stats.title_patterns.front();
    lines.push_back("- 标题优先参考「" + p.name + "」模式；历史样本中出现 " + std::to_string(p.count) + " 次，占比 " +
                    decimal_text(p.percent) + "%。");
  }
  if (!stats.opening_patterns.empty())
    lines.push_back("- 开头可优先采用「" + stats.opening_patterns.front().name +
                    "」；先给读者一个明确进入点，再展开细节。");
  if (!stats.topic_tags.empty()) {
    std::vector<std::string> tags;
    for (size_t i = 0; i < stats.topic_tags.size() && i < kStyleTopicTags; ++i)
      tags.push_back("#" + stats.topic_tags[i].name);
    lines.push_back("- 选题优先围绕已验证的内容支柱：" + join_texts(tags, " ") + "。");
  }
  if (samples.size() >= 5 && stats.cta_patterns.empty())
    lines.push_back("- 历史内容较少依赖显式 CTA，优先让正文自身具备收藏或评论价值。");
  if (samples.size() >= 3 && lines.empty())
    lines.push_back("- 保持历史内容中反复出现的主题和表达方式，避免突然切换账号人设。");
  return lines;
}

std::vector<std::string> derive_media_advice(const std::vector<AccountPostSample>& samples) {
  std::vector<std::string> lines;
  if (samples.empty()) return lines;
  size_t media = count_samples(samples, [](const AccountPostSample& s) { return s.media_count >= 1; });
  if (2 * media >= samples.size())
    lines.push_back("- 历史内容经常依赖图片或视频素材，生成稿件时同步规划封面、画面和脚本。");
  size_t video = count_samples(samples, [](const AccountPostSample& s) {
    return contains(s.kind, "video") || s.media_count >= 2;
  });
  if (3 * video >= samples.size()) lines.push_back("- 视频/多媒体内容占比较高，脚本要把前三秒钩子和画面承接写清楚。");
  return lines;
}

std::vector<std::string> derive_guardrails(const std::vector<AccountPostSample>& samples,
                                           const ProfileLearningStats& stats) {
  std::vector<std::string> lines{
      "- 不要编造该账号从未表达过的个人经历、数据或产品效果。",
      "- 不要把外部对标账号的风格误当成本账号风格。",
  };
  if (samples.size() >= 5 && stats.cta_patterns.empty())
    lines.push_back("- 不要突然加入大量\u201C点赞收藏关注\u201D等强 CTA，历史内容并不依赖这种口吻。");
  if (!stats.opinion_candidates.empty())
    lines.push_back("- 不要把单条内容里的观点过度上升为账号长期立场；至少需要多条证据支撑。");
  return lines;
}

std::vector<std::string> derive_topic_opportunities(const ProfileLearningStats& stats) {
  std::vector<std::string> lines;
  if (!stats.topic_tags.empty())
    lines.push_back("- 围绕 #" + stats.topic_tags.front().name +
                    " 做更细的系列化选题，把历史高频主题拆成入门、进阶、案例、复盘四类。");
  if (!stats.title_patterns.empty())
    lines.push_back("- 用「" + stats.title_patterns.front().name +
                    "」标题模式复用到新的细分问题上，验证是否仍然稳定。");
  if (lines.empty()) lines.push_back("- 继续导入更多历史内容后，再生成更具体的选题机会。");
  return lines;
}

std::vector<MemoryCandidateSeed> derive_memory_candidate_seeds(const ProfileLearningStats& stats) {
  std::vector<std::string> evidence;
  for (size_t i = 0; i < stats.top_posts.size() && i < kSeedEvidencePosts; ++i)
    if (!stats.top_posts[i].id.empty()) evidence.push_back(stats.top_posts[i].id);
  std::vector<MemoryCandidateSeed> seeds;
  for (size_t i = 0; i < stats.style_rules.size() && i < kPreferenceSeeds; ++i)
    seeds.push_back({"account_preference", seed_text(stats.style_rules[i]), evidence, kPreferenceConfidence});
  for (size_t i = 0; i < stats.guardrails.size() && i < kGuardrailSeeds; ++i)
    seeds.push_back({"account_guardrail", seed_text(stats.guardrails[i]), evidence, kGuardrailConfidence});
  return seeds;
}

}  // namespace zarvo
