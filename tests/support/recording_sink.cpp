#include "support/recording_sink.h"

namespace zarvo::testing {

Json RecordedEvent::payload() const { return Json::parse(payload_text); }

void RecordingSink::emit(std::string_view event, const std::string& payload_json) {
  std::lock_guard lock(mutex_);
  events_.push_back(RecordedEvent{std::string(event), payload_json});
}

std::vector<RecordedEvent> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> RecordingSink::named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

std::vector<std::string> RecordingSink::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : events_) out.push_back(e.name);
  return out;
}

void RecordingSink::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

ScopedRecordingSink::ScopedRecordingSink() : sink_(std::make_shared<RecordingSink>()), previous_(current_event_sink()) {
  set_event_sink(sink_);
}

ScopedRecordingSink::~ScopedRecordingSink() { set_event_sink(previous_); }

}  // namespace zarvo::testing
