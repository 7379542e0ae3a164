// The runtime warm state: runtime system prompts built ahead of the turn that
// needs them, one entry per runtime mode, each with the builder's report on
// its prompt (RuntimeContextBundleSummary). The application state holds one
// behind the "runtime warm" lock; the warm-up fills it, the prompt builder
// and the diagnostics snapshot read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/lock.h"
#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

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

  bool operator==(const RuntimeContextBundleSummary&) const = default;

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

// An assembled runtime system prompt and the sizes of its parts.
struct RuntimePrompt {
  std::string system_prompt;
  RuntimeContextBundleSummary summary;
};

struct RuntimeWarmEntry {
  std::string mode;
  std::string system_prompt;
  RuntimeContextBundleSummary context_bundle;
  // Warmed entries are built without a session.
  std::optional<std::string> session_id;
  std::optional<std::string> long_term_context;
  // The model configuration the mode's turns run with ({"runtimeMode": "wander"}
  // for wander; none for the others).
  std::optional<Json> model_config;
  int64_t warmed_at = 0;
};

struct RuntimeWarmState {
  // SHA-256 (hex) of the settings key the entries were warmed under. The key
  // itself holds the API key and the sign-in session, so it is never kept.
  std::string settings_key;
  std::unordered_map<std::string, RuntimeWarmEntry> entries;
  int64_t last_warmed_at = 0;
};

// The runtime warm lock and what it guards ("runtime warm lock 已损坏").
struct RuntimeWarmCell {
  Guarded<RuntimeWarmState> state{broken_lock_text("runtime warm")};
};

}  // namespace zarvo
