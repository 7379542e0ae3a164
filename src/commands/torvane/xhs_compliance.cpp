// The fixed word-list check of a Xiaohongshu note's texts.
#include "commands/torvane/xhs_compliance.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "commands/torvane/project_outputs.h"
#include "helpers/json_members.h"

namespace zarvo {

namespace {

struct TermGroup {
  std::vector<std::string_view> terms;
  bool blocking = false;
  std::string_view risk;  // blocking groups
  std::string_view text;  // the message, or the suggestion
};

const std::array<TermGroup, 5>& term_groups() {
  static const std::array<TermGroup, 5> groups{{
      {{"最强", "最佳", "最好", "最全", "最高", "第一", "顶级", "唯一", "永久", "100%", "百分百", "保证", "必看"},
       false,
       "",
       "Replace absolute wording with evidence-backed, conditional wording."},
      {{"治愈", "根治", "疗效", "药到病除", "无副作用"},
       true,
       "medical_claim",
       "Medical efficacy claims need evidence and careful wording before publishing."},
      {{"稳赚", "保本", "暴富", "翻倍收益", "稳赚不赔"},
       true,
       "financial_claim",
       "Financial return guarantees are high-risk and should be rewritten."},
      {{"合法保证", "绝对合规", "零风险"},
       true,
       "legal_claim",
       "Legal certainty claims are high-risk and should be rewritten."},
      {{"广告", "赞助", "合作", "佣金"},
       false,
       "",
       "If this is commercial content, keep disclosure explicit and platform-compliant."},
  }};
  return groups;
}

using ScannedField = std::pair<std::string, std::string>;

void collect_fields(const Json& package, std::string_view object_key, std::string_view list_key,
                    std::string_view list_field, std::initializer_list<std::string_view> text_keys,
                    std::string_view prefix, std::vector<ScannedField>& fields) {
  const Json* object = find_member(package, object_key);
  if (!object) return;
  for (std::string& item : text_list_from_value(find_member(*object, list_key))) {
    fields.emplace_back(std::string(list_field), std::move(item));
  }
  for (std::string_view key : text_keys) {
    if (auto text = json_non_empty_string(*object, key)) {
      fields.emplace_back(std::string(prefix) + std::string(key), *text);
    }
  }
}

}  // namespace

Json check_xhs_compliance(const Json& package) {
  std::vector<ScannedField> fields;
  collect_fields(package, "copyPackage", "titles", "title",
                 {"coverTitle", "openingHook", "body", "cta", "commentPrompt"}, "", fields);
  collect_fields(package, "publishPackage", "titleOptions", "publishTitle", {"body", "caption", "postBody"}, "publish.",
                 fields);

  Json sensitive = Json::array();
  Json blocking = Json::array();
  Json rewrites = Json::array();
  for (const auto& [field, text] : fields) {
    std::vector<std::string_view> matches;
    for (const TermGroup& group : term_groups()) {
      for (std::string_view term : group.terms) {
        // Once per term and field, however often the term occurs.
        if (text.find(term) == std::string::npos) continue;
        matches.push_back(term);
        if (group.blocking) {
          blocking.push_back(Json{{"field", field}, {"term", term}, {"risk", group.risk}, {"message", group.text}});
        } else {
          rewrites.push_back(Json{{"field", field}, {"term", term}, {"suggestion", group.text}});
        }
      }
    }
    for (std::string_view term : matches) sensitive.push_back(Json{{"field", field}, {"term", term}});
  }

  const std::string_view level = !blocking.empty() ? "high" : !sensitive.empty() ? "medium" : "low";
  return Json{
      {"approved", blocking.empty()},
      {"blockingIssues", std::move(blocking)},
      {"riskLevel", level},
      {"schema", kXhsComplianceSchema},
      {"sensitiveTerms", std::move(sensitive)},
      {"suggestedRewrites", std::move(rewrites)},
  };
}

}  // namespace zarvo
