// Last components and file URLs of session file references.
#include "session/file_references.h"

#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::string> last_path_component(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
  std::string_view head = path.substr(0, end);
  size_t cut = head.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? head : head.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::string normalize_file_url(std::string_view reference) {
  if (!starts_with(reference, "file://")) return std::string(reference);
  std::string_view rest = reference.substr(7);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return {};
  return "/" + std::string(rest);
}

bool is_absolute_reference(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace zarvo
