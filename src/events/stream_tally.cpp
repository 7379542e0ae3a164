// The per-session stream counts and their one trace line.
#include "events/stream_tally.h"

#include <map>
#include <mutex>
#include <utility>

#include "events/runtime_trace.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

// Keyed by the application state too: tests run several in one process.
using TallyKey = std::pair<const AppState*, std::string>;

struct Tallies {
  std::mutex mutex;
  std::map<TallyKey, StreamTally, std::less<>> open;
};

Tallies& tallies() {
  static auto* all = new Tallies();  // lives for the whole process
  return *all;
}

}  // namespace

void count_stream_delta(const AppState& app, const std::string& session_id, std::string_view stream, size_t chars) {
  int64_t now = now_millis();
  Tallies& all = tallies();
  std::lock_guard lock(all.mutex);
  auto [it, fresh] = all.open.try_emplace(TallyKey{&app, session_id});
  StreamTally& tally = it->second;
  if (fresh) tally.first_delta_ms = now;
  tally.last_delta_ms = now;
  if (stream == "thought") {
    ++tally.thought_deltas;
    tally.thought_chars += chars;
  } else {
    ++tally.response_deltas;
    tally.response_chars += chars;
  }
}

std::optional<StreamTally> take_stream_tally(const AppState& app, const std::string& session_id) {
  Tallies& all = tallies();
  std::lock_guard lock(all.mutex);
  auto it = all.open.find(TallyKey{&app, session_id});
  if (it == all.open.end()) return std::nullopt;
  StreamTally tally = it->second;
  all.open.erase(it);
  return tally;
}

std::string stream_tally_line(const std::string& session_id, const StreamTally& tally) {
  return "[runtime][emit] stream session=" + session_id + " response_deltas=" + std::to_string(tally.response_deltas) +
         " response_chars=" + std::to_string(tally.response_chars) +
         " thought_deltas=" + std::to_string(tally.thought_deltas) +
         " thought_chars=" + std::to_string(tally.thought_chars) +
         " first_delta_at=" + std::to_string(tally.first_delta_ms) +
         " stream_ms=" + std::to_string(tally.last_delta_ms - tally.first_delta_ms);
}

void trace_stream_tally(const AppState& app, const std::string& session_id) {
  if (std::optional<StreamTally> tally = take_stream_tally(app, session_id))
    trace_runtime_event_line(app, stream_tally_line(session_id, *tally));
}

}  // namespace zarvo
