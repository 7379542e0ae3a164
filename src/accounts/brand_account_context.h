// The prompt section about the creator platform account bound to the current
// brand space. Creator accounts are not built yet, so there is none.
#pragma once

#include <optional>
#include <string>

namespace zarvo {

struct AppState;

std::optional<std::string> brand_account_sample_context(AppState& state);

}  // namespace zarvo
