// Asking the chat mode's model for an account's layered profile.
#include "profile_learning/profile_distillation.h"

#include <variant>

#include "app_state/app_state.h"
#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_parse.h"
#include "llm_transport/json_request.h"
#include "llm_transport/turn_model_settings.h"
#include "profile_learning/held_account_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kDistillationTimeoutSecs = 120;
constexpr size_t kEvidencePromptChars = 3000;

// choices[0].message.content parsed whole; a fenced or wrapped answer is none.
std::optional<Json> distillation_answer(const Json& reply) {
  const Json* choices = find_member(reply, "choices");
  if (!choices || !choices->is_array() || choices->empty()) return std::nullopt;
  const Json* message = find_member(choices->front(), "message");
  if (!message) return std::nullopt;
  const Json* content = find_member(*message, "content");
  if (!content || !content->is_string()) return std::nullopt;
  Result<Json> parsed = parse_bounded_json(content->get_ref<const std::string&>());
  if (!parsed.ok()) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

const std::string& profile_distillation_system_prompt() {
  static const std::string prompt =
      "你是一个资深内容策略师。你的任务是基于数据分析师提供的证据包，提炼一个社交媒体账号的创作风格。\n"
      "\n"
      "输出格式：严格 JSON，包含以下字段：\n"
      "{\n"
      "  \"cognitiveLayer\": {\n"
      "    \"coreBeliefs\": [\"信念1（附证据）\", ...],  // 3-8条\n"
      "    \"opinionTensions\": [\"观点张力描述\", ...],\n"
      "    \"valuePositions\": [\"价值立场\", ...],\n"
      "    \"thinkingPatterns\": [\"思维模式\", ...]\n"
      "  },\n"
      "  \"strategyLayer\": {\n"
      "    \"contentPillars\": [\"内容支柱1\", ...],\n"
      "    \"seriesOpportunities\": [\"系列化机会\", ...],\n"
      "    \"postingRhythm\": \"发布节奏描述\",\n"
      "    \"ifThenRules\": [\"If-Then 运营准则\", ...]\n"
      "  },\n"
      "  \"contentLayer\": {\n"
      "    \"titleFormulas\": [{\"name\": \"公式名\", \"template\": \"模板\", \"usageRate\": 0.0, \"examples\": [\"原始标题\"]}, ...],\n"
      "    \"openingTemplates\": [{\"name\": \"开头名\", \"template\": \"模板\", \"examples\": [\"原文示例\"]}, ...],\n"
      "    \"bodyStructure\": \"正文骨架描述\",\n"
      "    \"ctaStyle\": \"CTA 风格\",\n"
      "    \"tagStrategy\": \"标签策略\"\n"
      "  },\n"
      "  \"guardrails\": [{\"rule\": \"禁区规则\", \"evidence\": \"证据或标注缺失\"}, ...],  // 至少3条\n"
      "  \"contrastExamples\": {\n"
      "    \"genericTitle\": \"普通标题示例\",\n"
      "    \"accountStyleTitle\": \"本账号风格标题\",\n"
      "    \"genericOpening\": \"普通开头示例\",\n"
      "    \"accountStyleOpening\": \"本账号风格开头\"\n"
      "  },\n"
      "  \"memoryCandidates\": [{\"kind\": \"account_preference\", \"text\": \"...\", \"confidence\": 0.8}],\n"
      "  \"limitations\": [\"局限性说明\", ...]\n"
      "}\n"
      "\n"
      "要求：\n"
      "- 每条结论必须能追溯到证据包中的数据\n"
      "- 标题公式必须有历史标题作为示例\n"
      "- 禁区不能写成通用建议，要针对此账号\n"
      "- 超出样本范围的方向必须标注不确定\n"
      "- 如果证据不足某字段，写空数组或null，不要编造";
  return prompt;
}

std::string profile_distillation_user_prompt(const Json& stats, const std::string& data_draft,
                                             const Json& evidence_pack) {
  std::string evidence = json_pretty_text(evidence_pack);
  return "请基于以下证据包提炼账号创作风格。\n\n## 统计摘要\n" + json_pretty_text(stats) + "\n\n## 数据底稿\n" +
         data_draft + "\n\n## 证据包（截取前 3000 字符）\n" +
         std::string(text_char_prefix(evidence, kEvidencePromptChars));
}

std::optional<std::optional<ProfileDistillation>> stored_profile_distillation(const HeldFolder& distillation_folder,
                                                                              uint64_t post_count) {
  std::optional<Json> stored = read_json_beneath(distillation_folder, "ai-result.json");
  if (!stored) return std::nullopt;
  const Json* count = find_member(*stored, "postCount");
  bool same_count =
      count && ((count->is_number_unsigned() && count->get<uint64_t>() == post_count) ||
                (count->is_number_integer() && !count->is_number_unsigned() && count->get<int64_t>() >= 0 &&
                 static_cast<uint64_t>(count->get<int64_t>()) == post_count));
  if (!same_count) return std::nullopt;
  const Json* result = find_member(*stored, "result");
  if (!result) return std::optional<ProfileDistillation>{};
  return std::optional<ProfileDistillation>{*result};
}

std::optional<ProfileDistillation> request_profile_distillation(const HeldFolder& account_folder, AppState& state,
                                                                uint64_t post_count) {
  auto opened = account_folder.folder("distillation");
  if (!opened.ok()) return std::nullopt;
  const HeldFolder& distillation = *opened;
  if (auto stored = stored_profile_distillation(distillation, post_count)) return *stored;

  // With no model to ask, the evidence files are not read back (reading
  // them has no other use).
  Result<Json> settings = read_app_settings(state);
  if (!settings.ok()) return std::nullopt;
  std::optional<ResolvedModelSettings> model = resolve_mode_model_settings(*settings, nullptr);
  if (!model) return std::nullopt;

  std::optional<Json> evidence_pack = read_json_beneath(distillation, "evidence-pack.json");
  std::optional<Json> stats = read_json_beneath(distillation, "stats.json");
  std::optional<std::string> data_draft;
  if (auto text = distillation.read_file("data-draft.md", kMaxReadFileBytes);
      text.ok() && *text && is_valid_utf8(**text))
    data_draft = std::move(**text);
  if (!evidence_pack || !stats || !data_draft) return std::nullopt;

  Json body{
      {"model", model->model},
      {"messages",
       Json::array({
           Json{{"role", "system"}, {"content", profile_distillation_system_prompt()}},
           Json{{"role", "user"}, {"content", profile_distillation_user_prompt(*stats, *data_draft, *evidence_pack)}},
       })},
      {"temperature", 0.7},
      {"max_tokens", 4096},
      {"response_format", Json{{"type", "json_object"}}},
  };
  OpenAiJsonRequest request;
  request.state = &state;
  request.settings = *model;
  request.body = std::move(body);
  request.timeout_secs = kDistillationTimeoutSecs;
  auto reply = openai_json_request(request);
  const Json* answer_reply = std::get_if<Json>(&reply);
  if (!answer_reply) return std::nullopt;
  std::optional<Json> answer = distillation_answer(*answer_reply);
  if (!answer) return std::nullopt;

  Json stored{{"generatedAt", now_millis_text()}, {"postCount", post_count}, {"result", *answer}};
  // The answer serves this run even when it cannot be kept for the next.
  (void)write_account_json(distillation, "ai-result.json", stored);
  return answer;
}

}  // namespace zarvo
