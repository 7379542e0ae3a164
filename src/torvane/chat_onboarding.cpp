// The chat onboarding's turns and the documents it writes at the end.
#include "torvane/chat_onboarding.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/unicode_lower.h"
#include "torvane/onboarding_state_file.h"
#include "torvane/profile_documents.h"
#include "torvane/profile_folder.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kStepCount = 5;

std::string lines(const std::vector<std::string>& parts) { return join_texts(parts, "\n"); }

std::string question(int64_t index) { return std::string(torvane_onboarding_steps()[index].question); }

std::string intro_reply() {
  return lines({"在开始创作前，我们先做一次个性化设定（只需 1-2 分钟）。", question(0), "",
                "你也可以回复“跳过”使用默认配置，后续随时可再改。"});
}

std::string answer_required_reply(int64_t step) { return "我需要你先回答这个设定问题：\n" + question(step); }

std::string recorded_reply(int64_t next) {
  // The progress line opens with the full-width parenthesis and closes with
  // the ASCII one, as the product has always shown it.
  return lines({"已记录（" + std::to_string(next) + "/" + std::to_string(kStepCount) + ")。", question(next), "",
                "你也可以回复“跳过”直接使用默认配置。"});
}

constexpr std::string_view kFinishedReply =
    "设定完成。我已经更新了 Agent/Soul/identity/user/BrandProfile 档案。接下来直接告诉我你的品牌内容或商品生成目标即可。";
constexpr std::string_view kSkippedReply = "已按默认配置完成设定，并写入当前空间档案。现在可以直接给我创作目标。";

std::string answer(const Json& state, size_t index) {
  const auto& step = torvane_onboarding_steps()[index];
  return onboarding_answer_or_default(state, step.key, step.default_answer);
}

Json& answers_of(Json& state) {
  if (!state.contains("answers")) state["answers"] = Json::object();
  return state["answers"];
}

// Rewrites the three documents, removes the guide and marks the state done.
Status complete_torvane_onboarding(const HeldFolder& dir, Json state) {
  std::string now = now_millis_text();
  ZARVO_TRY_STATUS(write_profile_file(dir, kProfileIdentityFile, chat_onboarding_identity_doc(state, now)));
  ZARVO_TRY_STATUS(write_profile_file(dir, kProfileSoulFile, chat_onboarding_soul_doc(state)));
  ZARVO_TRY_STATUS(write_profile_file(dir, kProfileBrandFile, chat_onboarding_brand_doc(state, now)));
  remove_profile_file(dir, kProfileBootstrapFile);
  if (state.is_object()) {
    state["stepIndex"] = kStepCount;
    state["completedAt"] = now;
  }
  return write_onboarding_state_file(dir, state);
}

}  // namespace

const std::array<TorvaneOnboardingStep, 5>& torvane_onboarding_steps() {
  static const std::array<TorvaneOnboardingStep, 5> steps{{
      {"assistant_style",
       "1/5 先定一下我的协作风格。你希望当前 AI 在对话里更偏向哪种风格？例如：高执行、强结构、温和陪跑、直接批判。",
       "高执行 + 强结构 + 直接反馈"},
      {"creator_goal", "2/5 你的核心创作目标是什么？例如：涨粉、获客、卖课、品牌影响力。可以写主目标 + 次目标。",
       "主目标：稳定涨粉；次目标：建立可信个人品牌"},
      {"target_audience", "3/5 你的目标用户是谁？请描述人群画像（年龄/职业/痛点/预算/期待）。",
       "25-35岁的一线和新一线职场人，关注效率、成长和副业机会"},
      {"content_lane", "4/5 你主要做哪些内容赛道？以及偏好的笔记结构（如：清单体、教程体、案例体、复盘体）。",
       "AI效率工具 + 职场成长；偏好教程体和复盘体"},
      {"tone_and_constraints",
       "5/5 最后确认表达风格和边界：你希望文案语气、禁用词、合规边界、发布频率、成功指标分别是什么？",
       "语气真实克制；避免夸张承诺；每周3-5篇；成功指标看收藏率与私信转化"},
  }};
  return steps;
}

bool is_onboarding_skip_word(std::string_view message) {
  std::string lowered = unicode_lower(trim_view(message));
  for (std::string_view word : {"skip", "/skip", "跳过", "默认", "先跳过", "使用默认"})
    if (lowered == word) return true;
  return false;
}

std::string onboarding_answer_or_default(const Json& state, std::string_view key, std::string_view default_answer) {
  const Json* answers = find_member(state, "answers");
  if (answers)
    if (auto text = json_non_empty_string(*answers, key)) return *text;
  return std::string(default_answer);
}

std::string chat_onboarding_identity_doc(const Json& state, std::string_view now) {
  return lines({"# identity.md", "", "- Name: Zarvo", "- Role: 小红书创作自动化 Agent", "- Vibe: " + answer(state, 0),
                "- Signature: Zarvo", "- UpdatedAt: " + std::string(now)});
}

std::string chat_onboarding_soul_doc(const Json& state) {
  return lines({"# Soul.md", "", "## 当前人格与协作偏好（来自首次设定）", "- 协作风格: " + answer(state, 0), "",
                "## 执行原则", "- 先明确目标，再拆解步骤。", "- 每一步要有“产物”和“下一步动作”。",
                "- 对小红书创作要关注内容价值、可传播性、合规性。", "- 不臆测文件状态；先工具验证再回答。"});
}

std::string chat_onboarding_brand_doc(const Json& state, std::string_view now) {
  return lines({
      "# BrandProfile.md",
      "",
      "## 品牌定位",
      "- 品类方向: 小红书内容与电商增长",
      "- 核心目标: " + answer(state, 1),
      "- 商业目标: 建立可信品牌表达并逐步提升转化",
      "",
      "## 目标客群",
      "- 核心用户: " + answer(state, 2),
      "- 主要痛点: 需要明确选题、结构化内容与持续更新节奏",
      "- 愿意付费的原因: 需要可执行的方法、模板和复盘体系",
      "",
      "## 品牌表达",
      "- 内容/商品赛道: " + answer(state, 3),
      "- 文案风格: " + answer(state, 0),
      "- 执行边界: " + answer(state, 4),
      "- 封面/视觉倾向: 优先真实、清晰、可点击，不做廉价夸张风",
      "",
      "## 运营策略",
      "- 发布节奏: 以后续用户明确更新为准",
      "- 成功指标: 以收藏率、互动率、私信转化等业务指标为准",
      "- 禁区与边界: 不夸大、不虚假承诺、不违反平台合规",
      "",
      "- UpdatedAt: " + std::string(now),
  });
}

Result<std::optional<TorvaneOnboardingReply>> handle_torvane_onboarding_turn(AppState& app, std::string_view message) {
  // The whole turn holds the folder's lock: two turns at once take two steps,
  // never the same one twice.
  ZARVO_TRY_ASSIGN(LockedProfileFolder folder, open_torvane_profile(app));
  Json state = read_onboarding_state_file(folder.folder);
  if (onboarding_completed(state)) return std::optional<TorvaneOnboardingReply>();
  int64_t step = onboarding_step_member(state, "stepIndex");
  const Json* asked = find_member(state, "askedFirstQuestion");
  if (!asked || *asked != Json(true)) {
    if (state.is_object()) {
      state["askedFirstQuestion"] = true;
      if (!json_non_empty_string(state, "startedAt")) state["startedAt"] = now_millis_text();
      state["stepIndex"] = 0;
    }
    ZARVO_TRY_STATUS(write_onboarding_state_file(folder.folder, state));
    return std::optional(TorvaneOnboardingReply{intro_reply(), false});
  }
  int64_t current = std::min<int64_t>(step, kStepCount - 1);
  std::string trimmed = trim_text(message);
  if (trimmed.empty()) return std::optional(TorvaneOnboardingReply{answer_required_reply(current), false});
  if (is_onboarding_skip_word(trimmed)) {
    Json& answers = answers_of(state);
    if (answers.is_object()) {
      for (const auto& s : torvane_onboarding_steps())
        if (!json_non_empty_string(answers, s.key)) answers[std::string(s.key)] = s.default_answer;
      state["stepIndex"] = kStepCount;
    }
    ZARVO_TRY_STATUS(complete_torvane_onboarding(folder.folder, state));
    return std::optional(TorvaneOnboardingReply{std::string(kSkippedReply), true});
  }
  Json& answers = answers_of(state);
  if (answers.is_object()) {
    answers[std::string(torvane_onboarding_steps()[current].key)] = trimmed;
    state["stepIndex"] = current + 1;
  }
  if (current + 1 < kStepCount) {
    ZARVO_TRY_STATUS(write_onboarding_state_file(folder.folder, state));
    return std::optional(TorvaneOnboardingReply{recorded_reply(current + 1), false});
  }
  ZARVO_TRY_STATUS(complete_torvane_onboarding(folder.folder, state));
  return std::optional(TorvaneOnboardingReply{std::string(kFinishedReply), true});
}

}  // namespace zarvo
