#include "cli_runtime/person_git_identity.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A configuration file of the person's is small; one past this is read as
// holding nothing.
constexpr uint64_t kConfigFileBytes = 1024 * 1024;
constexpr size_t kValueChars = 256;

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(lower_ascii(c));
  return out;
}

// The section a header line names ("[user]", "[User]"; a subsection's
// header names it with its subsection, which is no `user` section).
std::string section_of(std::string_view line) {
  const size_t end = line.find(']');
  if (end == std::string_view::npos) return "";
  std::string_view inside = trim_view(line.substr(1, end - 1));
  return lowered(inside);
}

// A value as git reads it: comments after an unquoted '#' or ';' dropped,
// quotes taken away, the escapes \" \\ \t \n \b kept as what they mean;
// none for a value carried over to the next line.
std::optional<std::string> value_of(std::string_view raw) {
  std::string out;
  bool quoted = false;
  std::string pending_space;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (!quoted && (c == '#' || c == ';')) break;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= raw.size()) return std::nullopt;
      const char next = raw[++i];
      out += pending_space;
      pending_space.clear();
      switch (next) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'b':
          if (!out.empty()) out.pop_back();
          break;
        default: return std::nullopt;
      }
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (!out.empty()) pending_space.push_back(c);
      continue;
    }
    out += pending_space;
    pending_space.clear();
    out.push_back(c);
  }
  if (quoted) return std::nullopt;
  return out;
}

// A value a variable may carry: one line of text, no control character.
bool fits_a_variable(const std::string& value) {
  if (value.empty() || value.size() > kValueChars || !is_valid_utf8(value)) return false;
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

void read_user_of_file(const fs::path& path, std::map<std::string, std::string>& into) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  auto text = read_file_text(path, kConfigFileBytes);
  if (!text.ok()) return;
  for (auto& [name, value] : git_user_of_config_text(*text)) into[name] = value;
}

}  // namespace

std::map<std::string, std::string> git_user_of_config_text(std::string_view text) {
  std::map<std::string, std::string> out;
  std::string section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trim_view(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = section_of(line);
      const size_t close = line.find(']');
      line = close == std::string_view::npos ? std::string_view() : trim_view(line.substr(close + 1));
      if (line.empty()) continue;
    }
    if (section != "user") continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key = lowered(trim_view(line.substr(0, equals)));
    if (key != "name" && key != "email") continue;
    auto value = value_of(trim_view(line.substr(equals + 1)));
    if (!value || !fits_a_variable(*value)) {
      out.erase(key);
      continue;
    }
    out[key] = std::move(*value);
  }
  return out;
}

std::map<std::string, std::string> person_git_identity_variables() {
  std::map<std::string, std::string> user;
  const fs::path home = home_dir();
  fs::path xdg;
  if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir && fs::path(dir).is_absolute())
    xdg = fs::path(dir) / "git" / "config";
  else if (home.is_absolute()) xdg = home / ".config" / "git" / "config";
  if (!xdg.empty()) read_user_of_file(xdg, user);
  if (home.is_absolute()) read_user_of_file(home / ".gitconfig", user);
  std::map<std::string, std::string> out;
  if (auto name = user.find("name"); name != user.end()) {
    out["GIT_AUTHOR_NAME"] = name->second;
    out["GIT_COMMITTER_NAME"] = name->second;
  }
  if (auto email = user.find("email"); email != user.end()) {
    out["GIT_AUTHOR_EMAIL"] = email->second;
    out["GIT_COMMITTER_EMAIL"] = email->second;
  }
  return out;
}

}  // namespace zarvo
