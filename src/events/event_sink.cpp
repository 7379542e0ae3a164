// The process-wide event sink.
#include "events/event_sink.h"

#include <mutex>

namespace zarvo {

namespace {
std::mutex g_sink_mutex;
std::shared_ptr<EventSink> g_sink;
}  // namespace

void set_event_sink(std::shared_ptr<EventSink> sink) {
  std::lock_guard lock(g_sink_mutex);
  g_sink = std::move(sink);
}

std::shared_ptr<EventSink> current_event_sink() {
  std::lock_guard lock(g_sink_mutex);
  return g_sink;
}

void emit_event_text(std::string_view event, const std::string& payload_json) {
  if (auto sink = current_event_sink()) sink->emit(event, payload_json);
}

void emit_event(std::string_view event, const Json& payload) { emit_event_text(event, json_compact_text(payload)); }

}  // namespace zarvo
