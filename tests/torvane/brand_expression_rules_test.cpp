// The brand expression rules skill and the default writing-style skill.
#include <gtest/gtest.h>

#include <vector>

#include "torvane/brand_expression_rules.h"

namespace zarvo {
namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = text.find('\n', start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// The rule lines under a heading, up to the blank line that ends them.
std::vector<std::string> section(const std::string& doc, const std::string& heading) {
  std::vector<std::string> lines = split_lines(doc), out;
  auto at = std::find(lines.begin(), lines.end(), heading);
  if (at == lines.end()) return out;
  for (++at; at != lines.end() && !at->empty(); ++at) out.push_back(*at);
  return out;
}

std::string rules(const Json& answers) {
  return render_brand_expression_rules(brand_expression_rules_input(derive_torvane_profile(answers)));
}

TEST(BrandExpressionRules, AllMiddleValues) {
  std::string doc = rules(Json::object());
  std::vector<std::string> lines = split_lines(doc);
  EXPECT_NE(doc.back(), '\n');
  EXPECT_EQ(lines[0], "---");
  EXPECT_EQ(lines[9], "maxPromptChars: 3200");
  EXPECT_EQ(lines[10], "---");
  EXPECT_EQ(lines[11], "# Brand Voice");
  EXPECT_NE(
      lines[6].find(
          "当前品牌风格画像为 内容与商业平衡，人设与品牌平衡，框架与故事平衡；经营模式 纯内容账号；对外角色 专业顾问。"),
      std::string::npos);
  EXPECT_NE(lines[7].find("`Operate(resource=\"torvane.profile\", operation=\"bundle\", input={})` 获取品牌档案包"),
            std::string::npos);
  EXPECT_EQ(section(doc, "## 当前空间画像")[0], "- 经营重心: 内容 50 / 商业 50");
  EXPECT_EQ(section(doc, "## 当前空间画像").size(), 10u);
  EXPECT_EQ(section(doc, "## 强制规则").size(), 9u);
  EXPECT_EQ(section(doc, "## 经营方向")[0], "内容与商业并重。每条内容既要有真实信息量，也要让商业目标自然可见。");
  EXPECT_EQ(section(doc, "## 标题与开头"),
            (std::vector<std::string>{"开头优先结论先行、误区先打破、矛盾先抛出。前 1 到 2 句就要出现核心判断。",
                                      "钩子要尖锐，但不能靠夸张承诺和伪紧迫感制造张力。",
                                      "标题在张力和稳定之间取中间值，既要有吸引力，也要和账号长期气质一致。"}));
  EXPECT_EQ(section(doc, "## 爆发力与长期一致性").size(), 2u);
  EXPECT_EQ(section(doc, "## 转化表达").size(), 2u);
  EXPECT_EQ(section(doc, "## 正文推进").back(), "当前空间偏好：框架与故事平衡，开头方式：偏强判断钩子。");
  EXPECT_EQ(section(doc, "## 语言与情绪").size(), 3u);
  EXPECT_EQ(lines.back(), "- 有没有为了转化牺牲信任，或为了内容感完全忽略商业目标。");
  // Exactly one blank line between sections.
  EXPECT_EQ(doc.find("\n\n\n"), std::string::npos);
}

TEST(BrandExpressionRules, RuleBandsDifferFromLabelBands) {
  struct Case {
    int64_t value;
    const char* first_line;
    const char* headline_label;
  } cases[] = {
      {30, "内容优先。先解决问题、提供判断或建立认知，再考虑露出产品与服务。", "内容优先"},
      {31, "内容与商业并重。每条内容既要有真实信息量，也要让商业目标自然可见。", "内容优先"},
      {69, "内容与商业并重。每条内容既要有真实信息量，也要让商业目标自然可见。", "商业优先"},
      {70, "商业优先。默认先明确用户问题、产品适配关系和行动方向，不要把价值内容和转化完全拆开。", "商业优先"},
  };
  for (const Case& c : cases) {
    std::string doc = rules(Json{{"contentVsCommerce", c.value}});
    EXPECT_EQ(section(doc, "## 经营方向")[0], c.first_line) << c.value;
    EXPECT_NE(doc.find(std::string("当前品牌风格画像为 ") + c.headline_label + "，"), std::string::npos) << c.value;
  }
}

TEST(BrandExpressionRules, CommerceAndSalesCloseTheirSections) {
  struct Case {
    int64_t content, sales;
    const char* direction_last;
    const char* sales_last;
  } cases[] = {
      {80, 80, "CTA 可以明确，直接写清楚适合谁、为什么现在行动、下一步怎么做。",
       "偏商业空间里，允许更早埋入成交线索，但正文仍然要先建立信任。"},
      {80, 50, "即使整体偏商业，也不要整篇只剩推销，必须保留可信的信息量和判断过程。", nullptr},
      {20, 80, "默认把收藏、停留、关注和信任积累放在成交前面。",
       "虽然整体内容偏重，但既然 CTA 已经设为显性，就只在最有资格收口的段落明确推动，不要全篇持续逼单。"},
      {41, 80, nullptr, "偏商业空间里，允许更早埋入成交线索，但正文仍然要先建立信任。"},
  };
  for (const Case& c : cases) {
    std::string doc = rules(Json{{"contentVsCommerce", c.content}, {"salesExplicitness", c.sales}});
    if (c.direction_last) {
      EXPECT_EQ(section(doc, "## 经营方向").back(), c.direction_last) << c.content;
    }
    if (c.sales_last) {
      EXPECT_EQ(section(doc, "## 转化表达").size(), 3u);
      EXPECT_EQ(section(doc, "## 转化表达").back(), c.sales_last) << c.content;
    }
  }
  std::string high = rules(Json{{"contentVsCommerce", 80}, {"primaryModel", "brand-commerce"}});
  EXPECT_EQ(section(high, "## 经营方向")[1],
            "经营模式按 `品牌带货` 理解，正文里允许更早出现产品、服务或成交线索，但仍要给足用户判断依据。");
}

TEST(BrandExpressionRules, OpeningStyles) {
  BrandExpressionRulesInput input = brand_expression_rules_input(derive_torvane_profile(Json::object()));
  for (const char* id : {"observational", "hook", ""}) {
    input.opening_style_id = id;
    std::string first = section(render_brand_expression_rules(input), "## 标题与开头")[0];
    EXPECT_EQ(first.rfind(std::string(id) == "observational" ? "开头优先从一个真实观察" : "开头优先结论先行", 0), 0u)
        << id;
  }
}

TEST(DefaultWritingStyleSkill, FortySixLines) {
  std::string doc = default_writing_style_skill_doc();
  std::vector<std::string> lines = split_lines(doc);
  ASSERT_EQ(lines.size(), 46u);
  EXPECT_EQ(lines[0], "---");
  EXPECT_EQ(lines[2], "allowedRuntimeModes: [wander, torvane, team]");
  EXPECT_EQ(lines[9], "maxPromptChars: 3600");
  EXPECT_EQ(lines[11], "# Brand Voice");
  EXPECT_EQ(lines[45], "- 品牌表达规则应围绕电商品牌、商品线、目标客群和商业目标沉淀。");
}

}  // namespace
}  // namespace zarvo
