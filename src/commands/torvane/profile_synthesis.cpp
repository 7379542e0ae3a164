// The profile synthesis and its agent turns.
#include "commands/torvane/profile_synthesis.h"

#include <filesystem>

#include "app_state/workspace.h"
#include "chat/chat_generation.h"
#include "commands/torvane/torvane_run_request.h"
#include "core/error_output.h"
#include "helpers/file_utils.h"
#include "helpers/path_lock.h"
#include "helpers/time_ids.h"
#include "skills/skill_catalog.h"
#include "torvane/brand_expression_rules.h"
#include "torvane/onboarding_state_file.h"
#include "torvane/profile_documents.h"
#include "torvane/profile_folder.h"
#include "torvane/space_writing_style.h"
#include "torvane/style_profile.h"
#include "torvane/torvane_profile.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A generated document as it is stored, or the fallback when its turn failed.
struct ChosenText {
  std::string text;
  bool generated = false;
};

struct TurnOutcome {
  std::string text;
  std::optional<std::string> error;
};

TurnOutcome run_turn(AppState& state, const std::string& kind, const Json& answers, const Json& style,
                     const std::string& reference, const EarlierArtifacts& earlier) {
  auto reply = generate_onboarding_artifact(state, kind, answers, style, reference, earlier);
  if (!reply.ok()) return {std::string(), reply.error()};
  return {strip_markdown_fence(*reply), std::nullopt};
}

}  // namespace

Result<std::string> generate_onboarding_artifact(AppState& state, const std::string& kind, const Json& answers,
                                                 const Json& style_profile, const std::string& reference_template,
                                                 const EarlierArtifacts& earlier) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  std::string space = onboarding_space_name(root.string());
  ZARVO_TRY_ASSIGN(std::string prompt,
                   build_onboarding_artifact_prompt(kind, answers, style_profile, reference_template, earlier));
  ChatGenerationRequest request =
      build_ai_run_request("onboarding-" + kind, onboarding_artifact_session_id(space, kind), prompt,
                           std::string("Zarvo 初始化"), true, WorkOrigin::of_this_thread());
  ZARVO_TRY_ASSIGN(ChatGenerationResult result, run_chat_generation(&state, state, request));
  return result.response;
}

Result<Json> synthesize_torvane_profile(AppState& state, const Json& answers_value) {
  ZARVO_TRY_STATUS(ensure_torvane_profile(state));
  ZARVO_TRY_ASSIGN(HeldFolder profile, held_torvane_profile(state));
  const fs::path dir = profile.path();
  // Two syntheses of one space run one after the other. The folder's own
  // lock is not held during the turns: each turn reads the profile for its
  // prompt.
  auto synthesis_turn = lock_path(dir / ".synthesis");
  Json answers = answers_value.is_object() ? answers_value : Json::object();
  std::string now = now_millis_text();
  TorvaneDerivedProfile derived = derive_torvane_profile(answers);
  Json style = build_style_profile(derived, now);
  Json summary = build_style_profile_summary(style);
  std::string rules = render_brand_expression_rules(brand_expression_rules_input(derived));
  std::string identity = render_identity_doc(derived, now);
  std::vector<std::string> errors;
  auto note_failure = [&](const std::string& kind, std::string_view what, const std::string& error) {
    write_error_line("[torvane][onboarding] " + std::string(what) + " agent generation failed: " + error);
    errors.push_back(kind + ":" + error);
  };

  std::string soul;
  if (TurnOutcome turn = run_turn(state, "soul", answers, style, rules, {}); turn.error) {
    note_failure("soul", "soul", *turn.error);
    soul = render_default_soul_doc(now);
  } else {
    ZARVO_TRY_ASSIGN(soul, normalize_profile_doc(kProfileSoulFile, turn.text));
  }
  std::string brand;
  EarlierArtifacts earlier{{std::string(kProfileSoulFile), soul}};
  if (TurnOutcome turn = run_turn(state, "brand_profile", answers, style, rules, earlier); turn.error) {
    note_failure("brand_profile", "brand profile", *turn.error);
    brand = render_default_brand_profile_doc(derived, now);
  } else {
    ZARVO_TRY_ASSIGN(brand, normalize_profile_doc(kProfileBrandFile, turn.text));
  }
  std::string skill_text;
  earlier.emplace_back(std::string(kProfileBrandFile), brand);
  if (TurnOutcome turn = run_turn(state, "writing_style_skill", answers, style, rules, earlier); turn.error) {
    note_failure("writing_style_skill", "writing-style", *turn.error);
    skill_text = rules;
  } else {
    ZARVO_TRY_STATUS(check_generated_writing_style_skill(turn.text));
    skill_text = std::move(turn.text);
  }

  Json& metadata = style["metadata"];
  metadata["generationMode"] = errors.empty() ? "agent-sequential" : "agent-sequential-with-fallback";
  metadata["generatedAt"] = now_millis_text();
  metadata["generationStrategy"] = "torvane-agent-sequential-artifact-generation";
  if (!errors.empty()) {
    metadata["generationFallbackReason"] = "agent_error";
    metadata["generationErrors"] = errors;
  }

  {
    ZARVO_TRY_ASSIGN(LockedProfileFolder folder, open_torvane_profile(state));
    ZARVO_TRY_STATUS(write_profile_file(folder.folder, kProfileIdentityFile, identity));
    ZARVO_TRY_STATUS(write_profile_file(folder.folder, kProfileSoulFile, soul));
    ZARVO_TRY_STATUS(write_profile_file(folder.folder, kProfileBrandFile, brand));
    ZARVO_TRY_STATUS(write_style_profile_file(folder.folder, style));
  }

  auto root = workspace_root(state);
  SkillRecord skill = workspace_skill_location(std::string(kWritingStyleSkillName));
  skill.body = skill_text;
  std::optional<fs::path> skill_path =
      resolve_skill_folder(skill, root.ok() ? std::optional<fs::path>(*root) : std::nullopt);
  if (!skill_path) return Error{std::string(writing_style_skill_path_error())};
  ZARVO_TRY_STATUS(write_skill_file(skill, *skill_path));
  // The prompts rebuilt here read the profile, so the folder's lock is free.
  refresh_after_writing_style_skill(state, *skill_path, skill.body);

  auto folder_lock = lock_path(dir);
  remove_profile_file(profile, kProfileBootstrapFile);
  Json onboarding = read_onboarding_state_file(profile);
  if (onboarding.is_object()) {
    std::string done = now_millis_text();
    onboarding["version"] = 2;
    onboarding["flowMode"] = "screen-flow";
    onboarding["askedFirstQuestion"] = true;
    onboarding["stepIndex"] = 10;
    onboarding["completedAt"] = done;
    if (!onboarding.contains("uiFlow")) onboarding["uiFlow"] = Json::object();
    Json& ui_flow = onboarding["uiFlow"];
    if (ui_flow.is_object()) {
      ui_flow["version"] = "mvp-v1";
      ui_flow["draft"] = Json{{"stepIndex", 10}, {"answers", answers}, {"updatedAt", done}};
      ui_flow["summary"] = summary;
    }
  }
  ZARVO_TRY_STATUS(write_onboarding_state_file(profile, onboarding));
  return Json{{"success", true},
              {"summary", std::move(summary)},
              {"styleProfile", std::move(style)},
              {"skill", Json{{"name", std::string(kWritingStyleSkillName)}, {"path", skill_path->string()}}},
              {"onboardingState", std::move(onboarding)}};
}

}  // namespace zarvo
