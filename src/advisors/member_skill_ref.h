// The skill a team member brings into a chat turn when the user names them.
#pragma once

#include <optional>
#include <string>

namespace zarvo {

struct AppStore;

// While "memberRuntimeOverlay" is on in the settings (on by default), the
// advisor's trimmed memberSkillRef when not blank; otherwise none. Store lock
// held by the caller.
std::optional<std::string> advisor_member_skill_ref(const AppStore& store, const std::string& advisor_id);

}  // namespace zarvo
