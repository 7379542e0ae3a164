// Rows of the runtime warm entries.
#include "diagnostics/runtime_warm.h"

#include "helpers/text_basics.h"

namespace zarvo {

std::shared_ptr<RuntimeWarmCell> make_runtime_warm_cell() { return std::make_shared<RuntimeWarmCell>(); }

std::shared_ptr<RuntimeWarmCell> runtime_warm_cell_of(const AppState&) { return nullptr; }

Json runtime_context_bundle_summary_to_value(const RuntimeContextBundleSummary& s) {
  return Json{{"runtimeMode", s.runtime_mode},
              {"toolCount", s.tool_count},
              {"activeSkillCount", s.active_skill_count},
              {"projectContextChars", s.project_context_chars},
              {"hostContextChars", s.host_context_chars},
              {"advisorContextChars", s.advisor_context_chars},
              {"memoryChars", s.memory_chars},
              {"subjectsChars", s.subjects_chars},
              {"promptPrefixChars", s.prompt_prefix_chars},
              {"promptSuffixChars", s.prompt_suffix_chars},
              {"finalPromptChars", s.final_prompt_chars}};
}

Json runtime_warm_entry_to_value(const RuntimeWarmEntry& entry) {
  return Json{{"contextBundle", runtime_context_bundle_summary_to_value(entry.context_bundle)},
              {"hasModelConfig", entry.model_config.has_value()},
              {"longTermContextChars",
               entry.long_term_context ? text_char_count(*entry.long_term_context) : size_t{0}},
              {"mode", entry.mode},
              {"systemPromptChars", text_char_count(entry.system_prompt)},
              {"warmedAt", entry.warmed_at}};
}

}  // namespace zarvo
