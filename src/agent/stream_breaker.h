// The process-wide stream breaker of OpenAI-protocol turns: after two
// counted stream failures of one provider within ten minutes, its turns send
// plain JSON requests for ten minutes after the latest failure. Only turns of
// the team, chatroom and torvane modes against Qwen models, DashScope or the
// official service have a key; every other turn always streams.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ai_model_manager/provider_protocol.h"

namespace zarvo {

inline constexpr int64_t kStreamBreakerWindowMillis = 600000;

struct StreamBreakerEntry {
  unsigned __int128 window_start = 0;
  uint32_t failures = 0;
  unsigned __int128 disabled_until = 0;
};

// "<mode>::<base url>::<model>" or none for a turn the breaker ignores.
std::optional<std::string> stream_breaker_key(const std::string& runtime_mode, const ResolvedModelSettings& settings);

// True while the turn's key has streaming switched off (false without a key).
bool streaming_disabled_for(const std::string& runtime_mode, const ResolvedModelSettings& settings);
// Counts one failure of the key at `now_millis`; the entry after counting.
std::optional<StreamBreakerEntry> count_stream_failure(const std::string& key, unsigned __int128 now_millis);
// A successful streamed request: the key is healthy again.
void clear_stream_breaker(const std::string& key);
// The key's entry, for inspection; none when it has none.
std::optional<StreamBreakerEntry> stream_breaker_entry(const std::string& key);

}  // namespace zarvo
