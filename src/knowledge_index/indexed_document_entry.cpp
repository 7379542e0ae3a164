// An indexed document's place looked at beneath its source's root.
#include "knowledge_index/indexed_document_entry.h"

#include <filesystem>
#include <system_error>

#include "helpers/folder_files.h"

namespace zarvo {

namespace fs = std::filesystem;

std::optional<struct stat> indexed_document_entry(HeldSourceRoots& roots, const std::string& absolute_path,
                                                  const std::string& relative_path) {
  const std::string& path = absolute_path;
  const std::string& relative = relative_path;
  if (relative.empty() || !is_beneath_path(relative) || path.size() <= relative.size() + 1 ||
      !path.ends_with(relative) || path[path.size() - relative.size() - 1] != '/')
    return entry_at_real_path(fs::path(path).lexically_normal());
  const std::string root = path.substr(0, path.size() - relative.size() - 1);
  auto held = roots.find(root);
  if (held == roots.end()) {
    std::error_code ec;
    const fs::path real = fs::canonical(root, ec);
    Result<HeldFolder> opened = ec ? Result<HeldFolder>(Error{ec.message()}) : HeldFolder::open_real(real);
    held = roots.emplace(root, opened.ok() ? std::move(opened).value() : HeldFolder()).first;
  }
  return held->second.entry(relative);
}

bool indexed_document_present(HeldSourceRoots& roots, const std::string& absolute_path,
                              const std::string& relative_path) {
  const std::optional<struct stat> info = indexed_document_entry(roots, absolute_path, relative_path);
  return info && S_ISREG(info->st_mode);
}

}  // namespace zarvo
