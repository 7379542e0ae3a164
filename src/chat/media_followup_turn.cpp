// The turn of a media follow-up (see media_followup_turn.h).
#include "chat/media_followup_turn.h"

#include "chat/chat_generation.h"

namespace zarvo {

Status run_media_followup_turn(AppState& app, const std::string& session_id, const std::string& prompt,
                               bool from_local_program) {
  ChatGenerationRequest request(WorkOrigin::of(from_local_program));
  request.message = prompt;
  request.session_id = session_id;
  request.persist_user_message = false;
  auto turn = run_chat_generation(&app, app, request);
  if (!turn.ok()) return std::move(turn).take_error();
  return {};
}

}  // namespace zarvo
