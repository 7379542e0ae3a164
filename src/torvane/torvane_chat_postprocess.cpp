// Saving a torvane chat turn's outputs.
#include "torvane/torvane_chat_postprocess.h"

#include "core/error_output.h"
#include "events/event_sink.h"
#include "torvane/run_artifacts.h"

namespace zarvo {

void run_torvane_chat_postprocess(AppState& state, const std::string& message, const std::string& session_id,
                                  const std::string& display_text, const std::string& reply) {
  const std::string source = "chat-session";
  std::string kind = classify_torvane_output_kind(message, source);
  auto artifacts = save_torvane_run_artifact(state, kind, session_id, message, reply, source);
  if (!artifacts.ok()) {
    write_error_line("[Torvane chat postprocess] failed to save outputs");
    return;
  }
  emit_event("torvane:runner-message", Json{{"sessionId", session_id},
                                            {"displayContent", display_text},
                                            {"artifactKind", kind},
                                            {"artifacts", std::move(artifacts).value()}});
}

}  // namespace zarvo
