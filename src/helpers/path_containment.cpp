// Real-path containment.
#include "helpers/path_containment.h"

#include <string>
#include <system_error>
#include <vector>

#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

bool lies_strictly_inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  fs::path real_folder = fs::weakly_canonical(folder, ec);
  if (ec || real_folder.empty()) return false;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec || real.empty()) return false;
  fs::path inner = real.lexically_relative(real_folder);
  return !inner.empty() && inner != "." && *inner.begin() != "..";
}

bool real_path_lies_within(const fs::path& inner, const fs::path& outer) {
  const std::string& a = inner.native();
  const std::string& b = outer.native();
  if (b.empty() || a.size() < b.size() || a.compare(0, b.size(), b) != 0) return false;
  return a.size() == b.size() || b == "/" || a[b.size()] == '/';
}

bool lies_in_kernel_views(const fs::path& real) {
  for (const char* view : kKernelViewFolders)
    if (real_path_lies_within(real, view)) return true;
  return false;
}

std::string normalize_path_lexically(const std::string& path) {
  const fs::path p(path);
  fs::path out = p.root_path();
  std::vector<std::string> parts;
  for (const auto& component : p.relative_path()) {
    const std::string c = component.string();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!p.has_root_path()) parts.push_back(c);
      continue;
    }
    parts.push_back(c);
  }
  for (const auto& part : parts) out /= part;
  return out.string();
}

bool path_within_root(const std::string& path, const std::string& root) {
  const fs::path p(normalize_path_lexically(path)), r(normalize_path_lexically(root));
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

namespace {

std::vector<std::string> forms_of(const std::string& path) {
  std::vector<std::string> forms{normalize_path_lexically(path)};
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(path, ec);
  if (!ec) forms.push_back(real.string());
  return forms;
}

}  // namespace

bool path_inside_any(const std::string& path, const std::vector<std::string>& folders) {
  if (!fs::path(path).is_absolute()) return false;
  for (const std::string& folder : folders) {
    if (trim_view(folder).empty() || !fs::path(folder).is_absolute()) continue;
    for (const std::string& inside : forms_of(path))
      for (const std::string& root : forms_of(folder))
        if (path_within_root(inside, root)) return true;
  }
  return false;
}

}  // namespace zarvo
