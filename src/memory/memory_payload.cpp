// Lenient reading of memory payloads: a wrong or missing value falls back to
// its default, never to an error.
#include "memory/memory_payload.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr int64_t kMaxQueryLimit = 200;

void add_trimmed(std::vector<std::string>& out, std::string_view part) {
  std::string text = trim_text(part);
  if (!text.empty()) out.push_back(std::move(text));
}

std::vector<std::string> first_list(const Json& payload, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    auto list = read_string_list(payload, key);
    if (!list.empty()) return list;
  }
  return {};
}

}  // namespace

std::vector<std::string> read_string_list(const Json& payload, std::string_view key) {
  std::vector<std::string> out;
  const Json* value = find_member(payload, key);
  if (!value) return out;
  if (value->is_array()) {
    for (const Json& element : *value)
      if (element.is_string()) add_trimmed(out, element.get_ref<const std::string&>());
  } else if (value->is_string()) {
    std::string_view text = value->get_ref<const std::string&>();
    size_t start = 0;
    while (true) {
      size_t comma = text.find(',', start);
      add_trimmed(out, text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  return out;
}

std::optional<double> read_number_field(const Json& payload, std::string_view key) {
  const Json* value = find_member(payload, key);
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  double out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return out;
}

MemoryQuery read_memory_query(const Json& payload, size_t default_limit) {
  MemoryQuery query;
  query.query = json_non_empty_string(payload, "query").value_or("");
  int64_t limit = static_cast<int64_t>(default_limit);
  if (const Json* value = find_member(payload, "limit")) {
    if (value->is_number_unsigned()) {
      uint64_t wide = value->get<uint64_t>();
      if (wide <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) limit = static_cast<int64_t>(wide);
    } else if (value->is_number_integer()) {
      limit = value->get<int64_t>();
    }
  }
  query.limit = static_cast<size_t>(std::clamp<int64_t>(limit, 1, kMaxQueryLimit));
  query.include_archived = json_bool_member(payload, "includeArchived").value_or(false);
  query.scopes = first_list(payload, {"scopes", "scope"});
  query.types = first_list(payload, {"memoryTypes", "types", "type"});
  query.project_id = json_non_empty_string(payload, "projectId");
  query.session_id = json_non_empty_string(payload, "sessionId");
  return query;
}

}  // namespace zarvo
