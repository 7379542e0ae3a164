// The long-term memories chosen for a turn. The memory store is not part of
// this build, so the context answers "not available" and turns carry no
// memory section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct LongTermMemoryContext {
  std::vector<Json> memories;
  uint64_t candidate_count = 0;
  uint64_t chosen_count = 0;
  std::string memory_text;
};

Result<LongTermMemoryContext> long_term_memory_context(AppState& state, const std::string& runtime_mode,
                                                       const std::optional<std::string>& session_id,
                                                       size_t max_memories);

}  // namespace zarvo
