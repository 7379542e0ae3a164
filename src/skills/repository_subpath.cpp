// Joins a repository-relative skill path onto the repository root, refusing
// any form that could leave the root.
#include "skills/repository_subpath.h"

#include <string>

namespace zarvo {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A drive prefix ("C:", "C:x", "C:\x") at the start of the text.
bool has_drive_prefix(std::string_view text) { return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':'; }

}  // namespace

Result<std::filesystem::path> resolve_repository_subpath(const std::filesystem::path& root, std::string_view relative) {
  auto refused = [&] {
    return make_error("repository path escapes root: " + std::string(relative), ErrorKind::Refused);
  };
  if (!relative.empty() && is_separator(relative.front())) return refused();
  if (has_drive_prefix(relative)) return refused();
  std::filesystem::path joined = root;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    std::string_view component = relative.substr(start, end - start);
    if (component == "..") return refused();
    if (!component.empty() && component != ".") joined /= std::string(component);
    start = end + 1;
  }
  return joined;
}

}  // namespace zarvo
