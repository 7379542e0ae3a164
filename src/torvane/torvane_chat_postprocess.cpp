// Torvane post-processing of chat turns: not available yet.
#include "torvane/torvane_chat_postprocess.h"

#include "logging/host_log.h"

namespace zarvo {

void run_torvane_chat_postprocess(AppState& state, const std::string&, const std::string&, const std::string&,
                                  const std::string&) {
  log_trace(state, "torvane post-processing not available");
}

}  // namespace zarvo
