// Copies of the daemon's record taken under the store lock, and the one rule
// by which its endpoint paths are written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/assistant_state_record.h"

namespace zarvo {

// The record, copied under the store lock ("状态锁已损坏" when broken).
Result<AssistantStateRecord> read_assistant_state(const AppState& state);

// The value trimmed (the fallback when absent or blank), with one leading
// "/" and, unless it is "/" itself, no trailing "/".
std::string normalize_endpoint_path(const std::optional<std::string>& value, std::string_view fallback);

}  // namespace zarvo
