// The source watcher's folders and its choice between a full run and a
// catalog refresh.
#include "knowledge/knowledge_watch_roots.h"

#include <system_error>

#include "app_state/workspace.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge/visual_file_extension.h"

namespace zarvo {

namespace fs = std::filesystem;

std::vector<fs::path> knowledge_root_from_state(AppState& state) {
  std::vector<fs::path> candidates;
  if (auto knowledge = workspace_knowledge_dir(state); knowledge.ok()) candidates.push_back(*knowledge);
  if (auto sources = document_source_root_paths(state); sources.ok())
    for (const fs::path& root : *sources) candidates.push_back(root);
  if (auto advisors = advisor_knowledge_dirs(state); advisors.ok())
    for (const fs::path& dir : *advisors) candidates.push_back(dir);
  std::vector<fs::path> roots;
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (candidate.empty() || !fs::exists(candidate, ec) || ec) continue;
    bool known = false;
    for (const fs::path& root : roots) known = known || root == candidate;
    if (!known) roots.push_back(candidate);
  }
  return roots;
}

bool change_needs_full_index_run(AppState& state, const std::vector<fs::path>& paths) {
  if (paths.empty()) return true;
  auto knowledge = workspace_knowledge_dir(state);
  if (!knowledge.ok()) return true;
  for (const fs::path& path : paths) {
    if (has_visual_file_extension(path)) return true;
    bool in_note_folder = false;
    for (const char* folder : {"redbook", "zhihu", "wechat", "youtube"}) {
      const fs::path base = *knowledge / folder;
      auto [end, _] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
      in_note_folder = in_note_folder || end == base.end();
    }
    if (!in_note_folder) return true;
  }
  return false;
}

}  // namespace zarvo
