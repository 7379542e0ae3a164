// An indexed document's place looked at beneath the folder it may lie in.
#include "knowledge_index/indexed_document_entry.h"

#include <map>
#include <system_error>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "file_refs/document_source_seal.h"
#include "helpers/record_path.h"
#include "records/document_source_record.h"

namespace zarvo {

namespace fs = std::filesystem;

HeldSourceRoots held_source_roots(AppState& state) {
  HeldSourceRoots out;
  if (auto root = workspace_root(state); root.ok()) {
    HeldSourceRoots::Root workspace;
    workspace.spellings.push_back(*root);
    std::error_code ec;
    const fs::path real = fs::canonical(*root, ec);
    if (!ec && real != *root) workspace.spellings.push_back(real);
    workspace.real = ec ? *root : real;
    workspace.tried = true;
    if (auto held = held_workspace_root(state); held.ok()) workspace.held = std::move(held).value();
    out.roots.push_back(std::move(workspace));
  }
  auto sources =
      with_store(state, [](const AppStore& store) { return store_list<DocumentKnowledgeSourceRecord>(store); });
  if (!sources.ok()) return out;
  const std::map<std::string, std::string> seals = load_document_source_seals(state);
  for (const DocumentKnowledgeSourceRecord& source : *sources) {
    if (source.root_path.empty()) continue;
    std::optional<fs::path> real = admitted_source_folder(state, source.id, source.root_path, seals);
    if (!real) continue;
    HeldSourceRoots::Root root;
    root.source_id = source.id;
    root.spellings.push_back(fs::path(source.root_path));
    if (*real != root.spellings.front()) root.spellings.push_back(*real);
    root.real = std::move(*real);
    out.roots.push_back(std::move(root));
  }
  return out;
}

namespace {

// The folder a root is read beneath and where the root itself lies in it
// (a source that is one file is read beneath the folder it lies in).
const HeldFolder* held_of(HeldSourceRoots::Root& root) {
  if (!root.tried) {
    root.tried = true;
    Result<HeldFolder> opened = HeldFolder::open_real(root.real);
    if (opened.ok()) root.held = std::move(opened).value();
  }
  return root.held ? &*root.held : nullptr;
}

}  // namespace

std::optional<struct stat> indexed_document_entry(HeldSourceRoots& roots, const std::string& absolute_path) {
  const fs::path named = fs::path(absolute_path).lexically_normal();
  for (HeldSourceRoots::Root& root : roots.roots) {
    for (const fs::path& spelling : root.spellings) {
      if (named == spelling.lexically_normal()) {
        // The root itself: a source of one file, looked at in its folder.
        Result<HeldFolder> parent = HeldFolder::open_real(root.real.parent_path());
        if (!parent.ok() || root.real.filename().empty()) return std::nullopt;
        return parent->entry(root.real.filename());
      }
      Result<fs::path> inner = record_path_inside(spelling, absolute_path);
      if (!inner.ok()) continue;
      const HeldFolder* held = held_of(root);
      if (held == nullptr) return std::nullopt;
      return held->entry(*inner);
    }
  }
  return std::nullopt;
}

bool lies_in_source_roots(const HeldSourceRoots& roots, const std::string& path) {
  const fs::path named = fs::path(path).lexically_normal();
  for (const HeldSourceRoots::Root& root : roots.roots)
    for (const fs::path& spelling : root.spellings)
      if (named == spelling.lexically_normal() || record_path_inside(spelling, path).ok()) return true;
  return false;
}

bool indexed_document_present(HeldSourceRoots& roots, const std::string& absolute_path) {
  const std::optional<struct stat> info = indexed_document_entry(roots, absolute_path);
  return info && S_ISREG(info->st_mode);
}

}  // namespace zarvo
