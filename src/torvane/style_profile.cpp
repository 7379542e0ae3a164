// Style axes, choices, labels, the style profile and its summary.
#include "torvane/style_profile.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

using Labels = std::array<std::string_view, 5>;

const Labels& labels_of(StyleAxis axis) {
  static const std::array<Labels, 7> table{{
      {"强内容导向", "内容优先", "内容与商业平衡", "商业优先", "强商业导向"},
      {"强品牌驱动", "品牌略优先", "人设与品牌平衡", "人设略优先", "强人设驱动"},
      {"长期一致性优先", "一致性略优先", "一致性与爆发力平衡", "爆发力略优先", "爆发力优先"},
      {"亲近自然", "亲近但有判断", "专业与亲近平衡", "偏专业判断", "强专业判断"},
      {"极冷静", "偏冷静", "冷静与感染平衡", "偏有感染力", "强情绪感染"},
      {"极弱转化", "偏隐性转化", "中性转化", "偏显性转化", "强转化导向"},
      {"偏故事表达", "故事略优先", "框架与故事平衡", "框架略优先", "偏框架拆解"},
  }};
  return table[static_cast<size_t>(axis)];
}

struct ChoiceEntry {
  std::string_view id;
  std::string_view label;
};

constexpr std::array<ChoiceEntry, 4> kBusinessModels{{{"brand-commerce", "品牌带货"},
                                                      {"service-conversion", "高客单服务转化"},
                                                      {"persona-commerce", "人设带货"},
                                                      {"content-account", "纯内容账号"}}};
constexpr std::array<ChoiceEntry, 4> kAccountRoles{{{"founder", "品牌主理人"},
                                                    {"experimenter", "真实试错者"},
                                                    {"experienced", "有经验的过来人"},
                                                    {"advisor", "专业顾问"}}};
constexpr std::array<ChoiceEntry, 2> kOpeningStyles{{{"observational", "偏观察式开头"}, {"hook", "偏强判断钩子"}}};

// The entry the trimmed text names; the last entry (the default) otherwise.
template <size_t N>
TorvaneChoice read_choice(const Json& answers, std::string_view key, const std::array<ChoiceEntry, N>& entries) {
  const Json* value = find_member(answers, key);
  if (value && value->is_string()) {
    std::string_view text = trim_view(value->get_ref<const std::string&>());
    for (const auto& entry : entries)
      if (text == entry.id) return {std::string(entry.id), std::string(entry.label)};
  }
  return {std::string(entries[N - 1].id), std::string(entries[N - 1].label)};
}

// An answer counts only as a JSON integer within 64 bits, clamped to 0..100.
int64_t read_answer_axis(const Json& answers, std::string_view key) {
  const Json* value = find_member(answers, key);
  if (!value) return 50;
  if (value->is_number_unsigned()) {
    uint64_t n = value->get<uint64_t>();
    return n > static_cast<uint64_t>(INT64_MAX) ? 50 : static_cast<int64_t>(std::min<uint64_t>(n, 100));
  }
  if (value->is_number_integer()) return std::clamp<int64_t>(value->get<int64_t>(), 0, 100);
  return 50;
}

// A stored axis: used as read (only a negative one becomes 0).
int64_t read_stored_axis(const Json& profile, std::string_view section, std::string_view key) {
  const Json* part = find_member(profile, section);
  if (!part) return 50;
  const Json* value = find_member(*part, key);
  if (!value) return 50;
  if (value->is_number_unsigned()) {
    uint64_t n = value->get<uint64_t>();
    return n > static_cast<uint64_t>(INT64_MAX) ? 50 : static_cast<int64_t>(n);
  }
  if (value->is_number_integer()) return std::max<int64_t>(0, value->get<int64_t>());
  return 50;
}

template <size_t N>
std::string stored_choice_label(const Json& profile, std::string_view section, std::string_view id_key,
                                std::string_view label_key, const std::array<ChoiceEntry, N>& entries,
                                std::string_view default_label) {
  const Json* part = find_member(profile, section);
  const Json* taken = part ? find_member(*part, label_key) : nullptr;
  if (!taken && part) taken = find_member(*part, id_key);
  if (!taken || !taken->is_string()) return std::string(default_label);
  std::string text = trim_text(taken->get_ref<const std::string&>());
  if (text.empty()) return std::string(default_label);
  for (const auto& entry : entries)
    if (text == entry.id) return std::string(entry.label);
  if (text.find('-') != std::string::npos) return std::string(default_label);
  return text;
}

std::string lines(const std::vector<std::string>& parts) { return join_texts(parts, "\n"); }

std::string label(StyleAxis axis, int64_t value) { return std::string(axis_label(axis, value)); }

}  // namespace

int axis_band(int64_t value) {
  if (value <= 20) return 0;
  if (value <= 40) return 1;
  if (value <= 60) return 2;
  if (value <= 80) return 3;
  return 4;
}

std::string_view axis_label(StyleAxis axis, int64_t value) { return labels_of(axis)[axis_band(value)]; }

std::string axis_ratio_chip(StyleAxis axis, int64_t value) {
  std::string_view left, right;
  switch (axis) {
    case StyleAxis::ContentVsCommerce: left = "内容", right = "商业"; break;
    case StyleAxis::PersonaVsBrand: left = "品牌", right = "人设"; break;
    case StyleAxis::ConsistencyVsVirality: left = "一致性", right = "爆发力"; break;
    default: return std::string();
  }
  int64_t v = std::clamp<int64_t>(value, 0, 100);
  return std::string(left) + " " + std::to_string(100 - v) + " / " + std::string(right) + " " + std::to_string(v);
}

TorvaneDerivedProfile derive_torvane_profile(const Json& answers) {
  TorvaneDerivedProfile out;
  TorvaneStyleAxes& a = out.axes;
  a.content_vs_commerce = read_answer_axis(answers, "contentVsCommerce");
  a.persona_vs_brand = read_answer_axis(answers, "personaVsBrand");
  a.consistency_vs_virality = read_answer_axis(answers, "consistencyVsVirality");
  a.authority_posture = read_answer_axis(answers, "authorityPosture");
  a.emotional_temperature = read_answer_axis(answers, "emotionalTemperature");
  a.sales_explicitness = read_answer_axis(answers, "salesExplicitness");
  a.structure_value = read_answer_axis(answers, "structureValue");
  out.business_model = read_choice(answers, "primaryModel", kBusinessModels);
  out.account_role = read_choice(answers, "rolePosition", kAccountRoles);
  out.opening_style = read_choice(answers, "openingPreference", kOpeningStyles);
  int band = axis_band(a.structure_value);
  std::string_view structure_id = band < 2 ? "story" : band == 2 ? "balanced" : "framework";
  out.structure_preference = {std::string(structure_id), label(StyleAxis::StructureValue, a.structure_value)};
  return out;
}

Json build_style_profile(const TorvaneDerivedProfile& p, std::string_view now) {
  const TorvaneStyleAxes& a = p.axes;
  return Json{
      {"workspaceMission", Json{{"contentVsCommerce", a.content_vs_commerce}}},
      {"businessModel", Json{{"personaVsBrand", a.persona_vs_brand},
                             {"primaryModel", p.business_model.id},
                             {"primaryModelLabel", p.business_model.label}}},
      {"audienceModel", Json{{"authorityPosture", a.authority_posture},
                             {"rolePosition", p.account_role.id},
                             {"rolePositionLabel", p.account_role.label}}},
      {"brandStrategy", Json{{"consistencyVsVirality", a.consistency_vs_virality}}},
      {"writingPreferences", Json{{"emotionalTemperature", a.emotional_temperature},
                                  {"salesExplicitness", a.sales_explicitness},
                                  {"ctaIntensity", a.sales_explicitness},
                                  {"structurePreference", p.structure_preference.id},
                                  {"structureValue", a.structure_value},
                                  {"storyRatio", 100 - a.structure_value},
                                  {"hookStrength", p.opening_style.id == "hook" ? 78 : 42},
                                  {"openingStyle", p.opening_style.id},
                                  {"openingStyleLabel", p.opening_style.label},
                                  {"authorityLevel", a.authority_posture}}},
      {"collaborationPreferences", Json{{"executionStyle", "high_execution_structured_direct"}}},
      {"metadata", Json{{"version", "mvp-v1"},
                        {"updatedAt", std::string(now)},
                        {"generatedSkill", Json{{"name", "writing-style"},
                                                {"relativePath", "skills/writing-style/SKILL.md"},
                                                {"sourceScope", "workspace"}}}}},
  };
}

Json build_style_profile_summary(const Json& profile) {
  int64_t content = read_stored_axis(profile, "workspaceMission", "contentVsCommerce");
  int64_t persona = read_stored_axis(profile, "businessModel", "personaVsBrand");
  int64_t consistency = read_stored_axis(profile, "brandStrategy", "consistencyVsVirality");
  int64_t authority = read_stored_axis(profile, "audienceModel", "authorityPosture");
  int64_t emotion = read_stored_axis(profile, "writingPreferences", "emotionalTemperature");
  int64_t sales = read_stored_axis(profile, "writingPreferences", "salesExplicitness");
  int64_t structure = read_stored_axis(profile, "writingPreferences", "structureValue");
  std::string role =
      stored_choice_label(profile, "audienceModel", "rolePosition", "rolePositionLabel", kAccountRoles, "专业顾问");
  std::string model =
      stored_choice_label(profile, "businessModel", "primaryModel", "primaryModelLabel", kBusinessModels, "纯内容账号");
  const Json* writing = find_member(profile, "writingPreferences");
  const Json* opening_value = writing ? find_member(*writing, "openingStyle") : nullptr;
  std::string opening = opening_value && *opening_value == Json("observational") ? "偏观察式开头" : "偏强判断钩子";

  std::string content_label = label(StyleAxis::ContentVsCommerce, content);
  std::string persona_label = label(StyleAxis::PersonaVsBrand, persona);
  std::string consistency_label = label(StyleAxis::ConsistencyVsVirality, consistency);
  std::string authority_label = label(StyleAxis::AuthorityPosture, authority);
  std::string emotion_label = label(StyleAxis::EmotionalTemperature, emotion);
  std::string sales_label = label(StyleAxis::SalesExplicitness, sales);
  std::string structure_label = label(StyleAxis::StructureValue, structure);
  std::string headline = content_label + "，" + persona_label + "，" + structure_label;
  Json chips = Json::array({axis_ratio_chip(StyleAxis::ContentVsCommerce, content),
                            axis_ratio_chip(StyleAxis::PersonaVsBrand, persona),
                            axis_ratio_chip(StyleAxis::ConsistencyVsVirality, consistency), authority_label,
                            emotion_label, sales_label, opening, model, role});
  Json summary_lines =
      Json::array({"经营重心：" + content_label, "信任来源：" + persona_label, "品牌节奏：" + consistency_label,
                   "账号气质：" + authority_label, "情绪浓度：" + emotion_label, "转化表达：" + sales_label,
                   "正文组织：" + structure_label, "开头方式：" + opening, "经营模式：" + model, "账号角色：" + role});
  return Json{{"headline", std::move(headline)}, {"chips", std::move(chips)}, {"lines", std::move(summary_lines)}};
}

std::string render_identity_doc(const TorvaneDerivedProfile& p, std::string_view now) {
  return lines({"# identity.md", "", "- Name: Zarvo", "- Role: 多平台内容创作自动化 Agent",
                "- Vibe: " + label(StyleAxis::AuthorityPosture, p.axes.authority_posture), "- Signature: Zarvo",
                "- UpdatedAt: " + std::string(now)});
}

std::string render_default_soul_doc(std::string_view now) {
  return lines({"# Soul.md", "", "## 当前人格与协作偏好", "- 协作风格: 高执行 + 强结构 + 直接反馈",
                "- 反馈方式: 先结论，后细节；必要时直接指出问题。", "- 执行姿态: 先拆目标，再给动作和验收点。",
                "- 用户未明确要求改动协作方式时，默认保持高执行、强结构、直接反馈。",
                "- UpdatedAt: " + std::string(now)});
}

std::string render_default_brand_profile_doc(const TorvaneDerivedProfile& p, std::string_view now) {
  const TorvaneStyleAxes& a = p.axes;
  return lines({
      "# BrandProfile.md",
      "",
      "## 品牌定位",
      "- 经营模式: " + p.business_model.label,
      "- 经营重心: " + label(StyleAxis::ContentVsCommerce, a.content_vs_commerce),
      "- 信任来源: " + label(StyleAxis::PersonaVsBrand, a.persona_vs_brand),
      "",
      "## 品牌角色",
      "- 对外角色: " + p.account_role.label,
      "- 品牌气质: " + label(StyleAxis::AuthorityPosture, a.authority_posture),
      "",
      "## 表达风格",
      "- 情绪温度: " + label(StyleAxis::EmotionalTemperature, a.emotional_temperature),
      "- 转化表达: " + label(StyleAxis::SalesExplicitness, a.sales_explicitness),
      "- 正文组织: " + p.structure_preference.label,
      "- 开头方式: " + p.opening_style.label,
      "",
      "## 运营策略",
      "- 长期策略取向: " + label(StyleAxis::ConsistencyVsVirality, a.consistency_vs_virality),
      "- UpdatedAt: " + std::string(now),
  });
}

}  // namespace zarvo
