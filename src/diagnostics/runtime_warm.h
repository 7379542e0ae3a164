// The runtime warm state: runtime system prompts built ahead of the chat turn
// that needs them, one entry per runtime mode, with the builder's report on
// each prompt (RuntimeContextBundleSummary). The diagnostics snapshot shows
// them as rows of lengths; the prompt texts themselves are never shown.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/lock.h"
#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

struct AppState;

struct RuntimeContextBundleSummary {
  std::string runtime_mode;
  int64_t tool_count = 0;
  int64_t active_skill_count = 0;
  int64_t project_context_chars = 0;
  int64_t host_context_chars = 0;
  int64_t advisor_context_chars = 0;
  int64_t memory_chars = 0;
  int64_t subjects_chars = 0;
  int64_t prompt_prefix_chars = 0;
  int64_t prompt_suffix_chars = 0;
  int64_t final_prompt_chars = 0;

  static constexpr std::string_view record_name = "RuntimeContextBundleSummary";
  static constexpr auto record_fields() {
    using S = RuntimeContextBundleSummary;
    return std::tuple{field("runtimeMode", &S::runtime_mode),
                      field("toolCount", &S::tool_count),
                      field("activeSkillCount", &S::active_skill_count),
                      field("projectContextChars", &S::project_context_chars),
                      field("hostContextChars", &S::host_context_chars),
                      field("advisorContextChars", &S::advisor_context_chars),
                      field("memoryChars", &S::memory_chars),
                      field("subjectsChars", &S::subjects_chars),
                      field("promptPrefixChars", &S::prompt_prefix_chars),
                      field("promptSuffixChars", &S::prompt_suffix_chars),
                      field("finalPromptChars", &S::final_prompt_chars)};
  }
};

struct RuntimeWarmEntry {
  std::string mode;
  std::string system_prompt;
  RuntimeContextBundleSummary context_bundle;
  std::optional<std::string> long_term_context;
  std::optional<Json> model_config;
  int64_t warmed_at = 0;
};

struct RuntimeWarmState {
  std::string settings_key;
  std::unordered_map<std::string, RuntimeWarmEntry> entries;
  int64_t last_warmed_at = 0;
};

// The runtime warm lock and what it guards ("runtime warm lock 已损坏").
struct RuntimeWarmCell {
  Guarded<RuntimeWarmState> state{broken_lock_text("runtime warm")};
};

std::shared_ptr<RuntimeWarmCell> make_runtime_warm_cell();

// The warm state of the running application. The application state carries
// no warm state until the runtime warm-up is built, so this answers null
// (nothing has been warmed).
std::shared_ptr<RuntimeWarmCell> runtime_warm_cell_of(const AppState& state);

// The snapshot row of an entry: lengths, flags and times only.
Json runtime_warm_entry_to_value(const RuntimeWarmEntry& entry);

}  // namespace zarvo
