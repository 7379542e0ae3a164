#include "collab/collab_payload.h"

#include <limits>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {
namespace {

thread_local std::optional<int64_t> fixed_collab_time;

}  // namespace

std::optional<std::string> collab_text(const Json& payload, std::initializer_list<std::string_view> keys) {
  return first_payload_text(payload, keys);
}

std::string collab_text_or(const Json& payload, std::initializer_list<std::string_view> keys,
                           std::string_view fallback) {
  if (auto text = first_payload_text(payload, keys)) return std::move(*text);
  return std::string(fallback);
}

std::vector<std::string> collab_text_list(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& item : value) {
    if (auto text = json_self_text(item)) out.push_back(std::move(*text));
  }
  return out;
}

std::vector<std::string> collab_text_list(const Json& payload, std::string_view key) {
  const Json* value = collab_member(payload, key);
  return value ? collab_text_list(*value) : std::vector<std::string>{};
}

std::optional<int64_t> collab_int(const Json& payload, std::string_view key) {
  const Json* value = collab_member(payload, key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    auto n = value->get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(n);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  return std::nullopt;
}

std::optional<bool> collab_flag(const Json& payload, std::string_view key) {
  const Json* value = collab_member(payload, key);
  if (value && value->is_boolean()) return value->get<bool>();
  return std::nullopt;
}

const Json* collab_member(const Json& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

bool collab_has_key(const Json& payload, std::string_view key) { return collab_member(payload, key) != nullptr; }

std::optional<Json> collab_object(const Json& payload, std::string_view key) {
  const Json* value = collab_member(payload, key);
  if (value && value->is_object()) return *value;
  return std::nullopt;
}

std::string collab_title_from(std::string_view text, size_t count) { return trim_text(text_char_prefix(text, count)); }

std::string collab_missing(std::string_view key) { return "缺少 " + std::string(key); }

int64_t collab_now() { return fixed_collab_time ? *fixed_collab_time : now_millis(); }

ScopedCollabClock::ScopedCollabClock(int64_t fixed) : previous_(fixed_collab_time) { fixed_collab_time = fixed; }

ScopedCollabClock::~ScopedCollabClock() { fixed_collab_time = previous_; }

}  // namespace zarvo
