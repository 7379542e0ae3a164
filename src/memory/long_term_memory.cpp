// Choosing and rendering the long-term memories of a turn.
#include "memory/long_term_memory.h"

namespace zarvo {

Result<LongTermMemoryContext> long_term_memory_context(AppState&, const std::string&,
                                                       const std::optional<std::string>&, size_t) {
  return Error{"long-term memory is not available in this build"};
}

}  // namespace zarvo
