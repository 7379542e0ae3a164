// The media runtime's shared helpers.
#include "media_runtime/media_runtime_utils.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "app_state/workspace.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::pair<std::filesystem::path, std::filesystem::path>> media_storage_dirs(AppState& state) {
  auto root = workspace_root(state);
  if (!root.ok()) return std::nullopt;
  auto media = workspace_media_dir(state);
  if (!media.ok()) return std::nullopt;
  return std::pair{std::move(root).value(), std::move(media).value()};
}

namespace {

std::optional<double> parse_decimal(std::string_view raw) {
  std::string text = trim_text(raw);
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(begin, &end);
  if (end != begin + text.size()) return std::nullopt;
  // strtod reads hexadecimal forms too; only decimal ones count.
  if (text.find_first_of("xX") != std::string::npos) return std::nullopt;
  return value;
}

std::optional<int64_t> parse_integer(std::string_view raw) {
  std::string text = trim_text(raw);
  size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (start >= text.size()) return std::nullopt;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<int64_t>(value);
}

}  // namespace

std::optional<double> first_number_field(const Json& value, const std::vector<std::string_view>& keys) {
  if (!value.is_object()) return std::nullopt;
  for (auto key : keys) {
    auto found = value.find(std::string(key));
    if (found == value.end()) continue;
    if (found->is_number()) return found->get<double>();
    if (found->is_string())
      if (auto parsed = parse_decimal(found->get_ref<const std::string&>())) return parsed;
  }
  return std::nullopt;
}

std::optional<int64_t> first_integer_field(const Json& value, const std::vector<std::string_view>& keys) {
  if (!value.is_object()) return std::nullopt;
  for (auto key : keys) {
    auto found = value.find(std::string(key));
    if (found == value.end()) continue;
    if (found->is_number_integer()) {
      if (found->is_number_unsigned() && found->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) continue;
      return found->get<int64_t>();
    }
    if (found->is_string())
      if (auto parsed = parse_integer(found->get_ref<const std::string&>())) return parsed;
  }
  return std::nullopt;
}

std::string concat_list_entry(const std::filesystem::path& path) {
  std::string escaped;
  for (char c : path.string()) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '\'') escaped += "\\'";
    else escaped += c;
  }
  return "file '" + escaped + "'\n";
}

std::optional<std::string> request_text(const Json& request, std::string_view key) {
  if (!request.is_object()) return std::nullopt;
  auto found = request.find(std::string(key));
  if (found == request.end() || !found->is_string()) return std::nullopt;
  std::string text = trim_text(found->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> first_request_text(const Json& request, std::initializer_list<std::string_view> keys) {
  for (auto key : keys)
    if (auto text = request_text(request, key)) return text;
  return std::nullopt;
}

}  // namespace zarvo
