// What a knowledge operation may do besides changing files and the store:
// tell the front end (events) and start background work (transcriptions).
// Callers with no one to tell, such as the profile learning, pass none and
// get the same import without events, catalog refresh or background tasks.
#pragma once

#include <string_view>

#include "events/event_sink.h"
#include "json/json_write.h"

namespace zarvo {

struct KnowledgeEventContext {
  // Sends one event; the process's event sink unless a test hands in another.
  void (*emit)(std::string_view event, const Json& payload) = &emit_event;
};

// The context of the window, the headless shell and the daemon.
inline const KnowledgeEventContext kKnowledgeEventsToFrontEnd{};

}  // namespace zarvo
