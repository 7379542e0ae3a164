// The nesting check of texts about to be stored.
#include "records/stored_text_check.h"

#include "json/json_depth.h"
#include "json/json_reader.h"

namespace zarvo {

bool json_text_readable_depth(std::string_view text) {
  // The reader refuses the container that would use the last unit of its budget.
  const size_t budget = static_cast<size_t>(JsonReader::kDepthBudget);
  return json_text_nesting(text, budget) < budget;
}

}  // namespace zarvo
