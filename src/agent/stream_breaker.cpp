// The stream breaker's map, its keys and its window.
#include "agent/stream_breaker.h"

#include <map>

#include "core/lock.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "http_utils/http_helpers.h"

namespace zarvo {

namespace {

// Created on first use, lives for the whole process; never saved.
Guarded<std::map<std::string, StreamBreakerEntry>>& breaker_map() {
  static Guarded<std::map<std::string, StreamBreakerEntry>> map{broken_lock_text("stream breaker")};
  return map;
}

// Host names of the official service, as they appear in a base URL.
constexpr std::string_view kOfficialHostNames[] = {"api.zarvo.cn", "api.zarvo.com"};

}  // namespace

std::optional<std::string> stream_breaker_key(const std::string& runtime_mode, const ResolvedModelSettings& settings) {
  const std::string mode = trim_text(runtime_mode);
  if (mode != "team" && mode != "chatroom" && mode != "torvane") return std::nullopt;
  const std::string model = text_ascii_lower(settings.model);
  const std::string base = text_ascii_lower(trim_trailing_slashes(settings.base_url));
  bool keyed = model.find("qwen") != std::string::npos || base.find("dashscope") != std::string::npos;
  for (std::string_view host : kOfficialHostNames) keyed = keyed || base.find(host) != std::string::npos;
  if (!keyed) return std::nullopt;
  return mode + "::" + base + "::" + model;
}

bool streaming_disabled_for(const std::string& runtime_mode, const ResolvedModelSettings& settings) {
  std::optional<std::string> key = stream_breaker_key(runtime_mode, settings);
  if (!key) return false;
  const unsigned __int128 now = now_millis_u128();
  auto disabled = breaker_map().with([&](std::map<std::string, StreamBreakerEntry>& map) {
    auto it = map.find(*key);
    return it != map.end() && now < it->second.disabled_until;
  });
  return disabled.ok() && disabled.value();
}

std::optional<StreamBreakerEntry> count_stream_failure(const std::string& key, unsigned __int128 now_millis) {
  auto counted = breaker_map().with([&](std::map<std::string, StreamBreakerEntry>& map) {
    auto [it, added] = map.try_emplace(key, StreamBreakerEntry{now_millis, 0, 0});
    StreamBreakerEntry& entry = it->second;
    // A clock that went backwards counts as no time passed.
    const unsigned __int128 elapsed = now_millis > entry.window_start ? now_millis - entry.window_start : 0;
    if (elapsed > kStreamBreakerWindowMillis) entry = StreamBreakerEntry{now_millis, 0, 0};
    if (entry.failures < UINT32_MAX) ++entry.failures;
    if (entry.failures >= 2) entry.disabled_until = now_millis + kStreamBreakerWindowMillis;
    return entry;
  });
  if (!counted.ok()) return std::nullopt;
  return counted.value();
}

void clear_stream_breaker(const std::string& key) {
  (void)breaker_map().with([&](std::map<std::string, StreamBreakerEntry>& map) { map.erase(key); });
}

std::optional<StreamBreakerEntry> stream_breaker_entry(const std::string& key) {
  auto found =
      breaker_map().with([&](std::map<std::string, StreamBreakerEntry>& map) -> std::optional<StreamBreakerEntry> {
        auto it = map.find(key);
        if (it == map.end()) return std::nullopt;
        return it->second;
      });
  return found.ok() ? found.value() : std::nullopt;
}

}  // namespace zarvo
