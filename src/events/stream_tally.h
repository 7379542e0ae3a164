// What a session's turn streamed, counted while it streams: the trace log
// gets one line per turn (deltas, characters, timings) instead of one line
// per delta, which would flood the log and slow the stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

struct AppState;

struct StreamTally {
  uint64_t response_deltas = 0;
  uint64_t response_chars = 0;
  uint64_t thought_deltas = 0;
  uint64_t thought_chars = 0;
  int64_t first_delta_ms = 0;  // Unix milliseconds
  int64_t last_delta_ms = 0;
};

// Counts one text delta of the session's stream ("thought" or another name,
// which counts as the response).
void count_stream_delta(const AppState& app, const std::string& session_id, std::string_view stream, size_t chars);
// Removes and answers the session's tally; none when nothing streamed since
// the last one was taken.
std::optional<StreamTally> take_stream_tally(const AppState& app, const std::string& session_id);
// "[runtime][emit] stream session=… response_deltas=… response_chars=…
// thought_deltas=… thought_chars=… first_delta_at=… stream_ms=…"
std::string stream_tally_line(const std::string& session_id, const StreamTally& tally);
// Takes the session's tally and hands its line to the runtime trace writer;
// nothing when the session streamed nothing. The end of a turn calls it
// (the "runtime:done" event does too), so a failed turn is counted as well.
void trace_stream_tally(const AppState& app, const std::string& session_id);

}  // namespace zarvo
