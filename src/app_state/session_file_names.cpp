// Naming a session's files, taking over files left under earlier names, and
// the shared text helpers of the session files.
#include "app_state/session_file_names.h"

#include <charconv>
#include <cstdio>

#include "core/atomic_file.h"
#include "helpers/sha256_digest.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "json/json_reader.h"

namespace zarvo {

namespace fs = std::filesystem;

std::string sha256_hex_prefix(std::string_view text, size_t digits) {
  Sha256Digest digest{};
  const std::string_view one[] = {text};
  if (!sha256_of(one, digest)) return std::string();
  std::string out = sha256_hex(digest);
  out.resize(std::min(out.size(), digits));
  return out;
}

namespace {

// Linux allows 255 bytes per name; this leaves room for the extension and
// the temporary suffixes.
constexpr size_t kStemBytes = 200;
constexpr size_t kHashDigits = 12;

bool exists_quietly(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool names_id(const Json& value, std::string_view session_id) {
  if (!value.is_object()) return false;
  for (const char* key : {"sessionId", "session_id"}) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) return it->get_ref<const std::string&>() == session_id;
  }
  auto type = value.find("type");
  auto id = value.find("id");
  return type != value.end() && *type == "session" && id != value.end() && id->is_string() &&
         id->get_ref<const std::string&>() == session_id;
}

}  // namespace

std::string session_file_stem(std::string_view session_id) {
  std::string plain = sanitize_file_name(session_id);
  if (plain == session_id && plain.size() <= kStemBytes) return plain;
  std::string suffix = "-" + sha256_hex_prefix(session_id, kHashDigits);
  return std::string(text_byte_prefix(plain, kStemBytes - suffix.size())) + suffix;
}

fs::path legacy_session_runtime_file_path(const fs::path& dir, std::string_view session_id, std::string_view ext) {
  return dir / (path_to_slug(session_id) + "." + std::string(ext));
}

bool file_names_session(const fs::path& path, std::string_view session_id) {
  auto text = read_file_text(path);
  if (!text.ok()) return false;
  if (auto whole = parse_json_value(*text)) return names_id(*whole, session_id);
  std::string_view rest = *text;
  size_t end = rest.find('\n');
  auto first = parse_json_value(rest.substr(0, end));
  return first && names_id(*first, session_id);
}

Result<fs::path> session_runtime_file_path(const fs::path& dir, std::string_view session_id, std::string_view ext) {
  std::string dot_ext = "." + std::string(ext);
  fs::path current = dir / (session_file_stem(session_id) + dot_ext);
  if (exists_quietly(current)) return current;
  fs::path slug = legacy_session_runtime_file_path(dir, session_id, ext);
  fs::path plain = dir / (sanitize_file_name(session_id, dot_ext.size()) + dot_ext);
  // An earlier name may now be another session's own (ids that sanitise or
  // slug alike), so a file there is taken over only when it names this one.
  fs::path earlier;
  for (const fs::path& candidate : {slug, plain}) {
    if (candidate != current && exists_quietly(candidate) && file_names_session(candidate, session_id)) {
      earlier = candidate;
      break;
    }
  }
  if (earlier.empty()) return current;
  std::error_code ec;
  fs::rename(earlier, current, ec);
  if (ec) return Error{ec.message()};
  return current;
}

std::string first_user_message_summary(const std::vector<Json>& messages) {
  for (const auto& m : messages) {
    if (!m.is_object()) continue;
    auto role = m.find("role");
    if (role == m.end() || *role != "user") continue;
    auto content = m.find("content");
    if (content == m.end() || !content->is_string()) return "";
    return compact_text(content->get_ref<const std::string&>(), 80);
  }
  return "";
}

std::string compact_text(std::string_view text, size_t max_chars) {
  std::string joined;
  size_t chars = 0;
  bool pending_space = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t len = 0;
    if (is_space_char_at(text, pos, len)) {
      pending_space = !joined.empty();
      pos += len;
      continue;
    }
    if (pending_space) {
      joined.push_back(' ');
      ++chars;
      pending_space = false;
    }
    len = text_char_length_at(text, pos);
    joined.append(text.substr(pos, len));
    ++chars;
    pos += len;
  }
  if (chars <= max_chars) return joined;
  if (max_chars == 0) return "";
  std::string out(text_char_prefix(joined, max_chars - 1));
  out += "\u2026";
  return out;
}

namespace {

std::optional<int64_t> parse_i64(std::string_view text) {
  bool plus = !text.empty() && text[0] == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text[0] == '-')) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::strong_ordering compare_numeric_text(std::string_view a, std::string_view b) {
  auto x = parse_i64(a);
  auto y = parse_i64(b);
  if (x && y) return *x <=> *y;
  return a.compare(b) <=> 0;
}

}  // namespace zarvo
