// The torvane agent's first-run setting in conversation: five questions asked
// one at a time, their answers kept in the onboarding state, and at the end
// identity.md, Soul.md and BrandProfile.md rewritten from them. Once the first
// question was asked, a skip word fills every missing answer with its default.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct TorvaneOnboardingStep {
  std::string_view key;
  std::string_view question;
  std::string_view default_answer;
};

const std::array<TorvaneOnboardingStep, 5>& torvane_onboarding_steps();

// After trimming and Unicode lower-casing, one of the skip words.
bool is_onboarding_skip_word(std::string_view message);

// A turn's reply; none when the onboarding is not active (it is completed),
// so the message goes to the model as usual.
struct TorvaneOnboardingReply {
  std::string text;
  bool completed = false;
};
Result<std::optional<TorvaneOnboardingReply>> handle_torvane_onboarding_turn(AppState& state, std::string_view message);

// The state's answer under `key` trimmed, or the default when it is not a
// non-blank text.
std::string onboarding_answer_or_default(const Json& state, std::string_view key, std::string_view default_answer);

// The three documents the conversation's answers give (now: a time text).
std::string chat_onboarding_identity_doc(const Json& state, std::string_view now);
std::string chat_onboarding_soul_doc(const Json& state);
std::string chat_onboarding_brand_doc(const Json& state, std::string_view now);

}  // namespace zarvo
