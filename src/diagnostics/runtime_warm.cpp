// Rows of the runtime warm entries.
#include "diagnostics/runtime_warm.h"

#include "app_state/app_state.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::shared_ptr<RuntimeWarmCell> make_runtime_warm_cell() { return std::make_shared<RuntimeWarmCell>(); }

std::shared_ptr<RuntimeWarmCell> runtime_warm_cell_of(const AppState& state) { return state.runtime_warm; }

Json runtime_warm_entry_to_value(const RuntimeWarmEntry& entry) {
  return Json{{"contextBundle", record_to_value(entry.context_bundle)},
              {"hasModelConfig", entry.model_config.has_value()},
              {"longTermContextChars", entry.long_term_context ? text_char_count(*entry.long_term_context) : size_t{0}},
              {"mode", entry.mode},
              {"systemPromptChars", text_char_count(entry.system_prompt)},
              {"warmedAt", entry.warmed_at}};
}

}  // namespace zarvo
