// The one way events leave the back end: every front-end event ("runtime:event",
// "settings:updated", ...) goes to the installed sink as its name and the
// payload's compact JSON text. The window, the headless shell and the daemon
// install sinks; tests install a recording one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Called from any thread; must not block for long.
  virtual void emit(std::string_view event, const std::string& payload_json) = 0;
};

// Installs the process-wide sink (nullptr: events are dropped).
void set_event_sink(std::shared_ptr<EventSink> sink);
std::shared_ptr<EventSink> current_event_sink();

// Sends an event with a payload written by our JSON writer.
void emit_event(std::string_view event, const Json& payload);
// Sends an event whose payload is already JSON text.
void emit_event_text(std::string_view event, const std::string& payload_json);

}  // namespace zarvo
