// Building the generation request of a torvane run.
#include "commands/torvane/torvane_run_request.h"

namespace zarvo {

ChatGenerationRequest build_ai_run_request(const std::string& source, const std::string& session_id,
                                           const std::string& prompt, const std::optional<std::string>& title,
                                           bool store_message, WorkOrigin origin) {
  ChatGenerationRequest request(origin);
  request.message = prompt;
  request.display_content = "Zarvo 执行 · " + source;
  request.session_id = session_id;
  request.summary = "Zarvo completed " + source;
  request.title = title.value_or("Zarvo");
  request.persist_user_message = store_message;
  request.kind = ChatGenerationKind::TorvaneRun;
  return request;
}

}  // namespace zarvo
