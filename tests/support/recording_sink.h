// A sink that keeps every event it is given, so tests can look at what left
// the back end. Installing it replaces the process-wide sink until the guard
// is destroyed.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "events/event_sink.h"

namespace zarvo::testing {

struct RecordedEvent {
  std::string name;
  std::string payload_text;
  Json payload() const;
};

class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, const std::string& payload_json) override;
  std::vector<RecordedEvent> events() const;
  // Only the events of one name, in order.
  std::vector<RecordedEvent> named(std::string_view name) const;
  // The names of all events, in order.
  std::vector<std::string> names() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// Installs a fresh RecordingSink for the lifetime of the guard.
class ScopedRecordingSink {
 public:
  ScopedRecordingSink();
  ~ScopedRecordingSink();
  RecordingSink& operator*() { return *sink_; }
  RecordingSink* operator->() { return sink_.get(); }

 private:
  std::shared_ptr<RecordingSink> sink_;
  std::shared_ptr<EventSink> previous_;
};

}  // namespace zarvo::testing
