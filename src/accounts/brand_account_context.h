// The runtime prompt's block about the creator platform account of the
// current brand space: where it publishes, its name, how much of it was
// imported, how to use it, and its creator profile, writing-style skill and
// memory candidates, each cut to its limit. Never for the "wander" mode.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

struct AppState;

// None when no account is chosen, anything fails, or both the profile and
// the skill are blank.
std::optional<std::string> build_account_context_block(AppState& state);

// The prompt section as the prompt assembly asks for it.
std::optional<std::string> brand_account_sample_context(AppState& state);

// The text when it has at most `limit` characters, else its first `limit`
// characters and "\n...[truncated]".
std::string truncate_with_marker(std::string_view text, size_t limit);

}  // namespace zarvo
