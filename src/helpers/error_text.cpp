// Error texts and small conversions.
#include "helpers/error_text.h"

#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::string io_error_message(const std::error_code& error) { return io_error_text(error); }

std::string json_error_message(const nlohmann::json::exception& error) { return error.what(); }

void merge_json_object(Json& target, Json source) {
  if (!target.is_object()) target = Json::object();
  if (!source.is_object()) return;
  for (auto& [key, value] : source.items()) target[key] = std::move(value);
}

std::optional<int64_t> parse_optional_i64(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = trim_view(*text);
  if (t.empty()) return std::nullopt;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  unsigned __int128 v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > static_cast<unsigned __int128>(INT64_MAX) + 1) return std::nullopt;
  }
  if (!negative && v > static_cast<unsigned __int128>(INT64_MAX)) return std::nullopt;
  return negative ? static_cast<int64_t>(-static_cast<__int128>(v)) : static_cast<int64_t>(v);
}

std::string lowercase_ascii_name(std::string_view name) { return text_ascii_lower(name); }

}  // namespace zarvo
