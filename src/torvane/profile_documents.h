// The default texts of the torvane profile folder's documents and the test
// for an outdated creator profile. Every text is lines joined by single line
// feeds, with no line feed after the last line.
#pragma once

#include <string>
#include <string_view>

namespace zarvo {

inline constexpr std::string_view kProfileAgentFile = "Agent.md";
inline constexpr std::string_view kProfileSoulFile = "Soul.md";
inline constexpr std::string_view kProfileIdentityFile = "identity.md";
inline constexpr std::string_view kProfileBrandFile = "BrandProfile.md";
inline constexpr std::string_view kProfileBootstrapFile = "BOOTSTRAP.md";
inline constexpr std::string_view kProfileStyleFile = "style-profile.json";
inline constexpr std::string_view kProfileOnboardingFile = "onboarding-state.json";
inline constexpr std::string_view kProfileCreatorFile = "CreatorProfile.md";
inline constexpr std::string_view kProfileUserFile = "user.md";

std::string default_agent_doc();
std::string default_soul_doc();
// Its last line carries `now` (a millisecond time text).
std::string default_identity_doc(std::string_view now);
std::string default_brand_doc();
std::string render_bootstrap_doc();

// An older creator-profile template: its trimmed text begins
// "# CreatorProfile.md" or it names one of the older profile titles.
bool is_legacy_creator_profile(std::string_view text);

}  // namespace zarvo
