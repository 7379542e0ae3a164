// Publishing a finished generation's reply to the chat view: a reply that
// was not streamed is replayed as the runtime events a streamed turn sends;
// a streamed one only has its session's new title announced.
#pragma once

#include <string_view>

#include "chat/chat_generation.h"
#include "core/result.h"

namespace zarvo {

struct AppState;

// The thought text shown while a replayed reply of this kind is presented.
std::string_view generation_plan_text(ChatGenerationKind kind);

// Fails only with the store's broken-lock text, before anything is emitted.
Status emit_session_title_updated(AppState& state, const ChatGenerationResult& result, ChatGenerationKind kind);

}  // namespace zarvo
