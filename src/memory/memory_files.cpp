// Writing the memory folder's catalog, history and summary through the
// atomic writer, so a torn write never leaves a space without its memories.
#include "memory/memory_files.h"

#include <algorithm>

#include "app_state/memory_generation.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"
#include "memory/memory_folder_lock.h"
#include "memory/memory_search.h"

namespace zarvo {

namespace {

constexpr size_t kListedMemories = 80;
constexpr size_t kListedContentChars = 220;

template <class R>
Json values_of(const std::vector<R>& records) {
  Json out = Json::array();
  for (const R& record : records) out.push_back(record_to_value(record));
  return out;
}

}  // namespace

MemorySpaceTarget memory_space_target(const AppStore& store) {
  return MemorySpaceTarget{workspace_base_dir(store_settings(store)), store_active_space_id(store)};
}

Result<std::filesystem::path> memory_dir_of(const MemorySpaceTarget& target) {
  ZARVO_TRY_ASSIGN(std::filesystem::path root, space_workspace_root(target.base, target.space_id));
  return ensure_dir(root / "memory");
}

Result<std::filesystem::path> memory_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(MemorySpaceTarget target, with_store(state, memory_space_target));
  return memory_dir_of(target);
}

MemoryListCopies copy_memory_lists(const AppStore& store) {
  return MemoryListCopies{store_list<UserMemoryRecord>(store), store_list<MemoryHistoryRecord>(store),
                          memory_lists_generation(store), memory_space_target(store)};
}

std::string memory_markdown_text(const std::vector<UserMemoryRecord>& memories, const std::string& millis_text) {
  std::vector<UserMemoryRecord> listed = active_memories(memories);
  std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
    return a.updated_at.value_or(a.created_at) > b.updated_at.value_or(b.created_at);
  });
  if (listed.size() > kListedMemories) listed.resize(kListedMemories);
  std::string text = "# MEMORY.md\n\n自动生成时间：" + millis_text + "\n\n## Active Memories";
  for (const auto& memory : listed)
    text += "\n- [" + memory.type + "] " + truncate_with_ellipsis(trim_view(memory.content), kListedContentChars);
  if (listed.empty()) text += "\n- （暂无）";
  return text;
}

Status write_memory_files_in(const std::filesystem::path& folder, const std::vector<UserMemoryRecord>& memories,
                             const std::vector<MemoryHistoryRecord>& history) {
  ZARVO_TRY_STATUS(ensure_dir(folder));
  ZARVO_TRY_STATUS(save_json_file(folder / "catalog.json", Json{{"memories", values_of(memories)}}));
  ZARVO_TRY_STATUS(save_json_file(folder / "history.json", Json{{"items", values_of(history)}}));
  return write_text_file(folder / "MEMORY.md", memory_markdown_text(memories, now_millis_text()));
}

Status write_memory_files(AppState& state, const std::vector<UserMemoryRecord>& memories,
                          const std::vector<MemoryHistoryRecord>& history) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  return write_memory_files_in(folder, memories, history);
}

Status write_memory_files(const MemoryListCopies& copies) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir_of(copies.target));
  auto held = memory_folder_lock(folder)->with([&](MemoryFolderWrites& writes) -> Status {
    if (copies.generation < writes.files_generation) return {};
    ZARVO_TRY_STATUS(write_memory_files_in(folder, copies.memories, copies.history));
    writes.files_generation = copies.generation;
    return {};
  });
  if (!held.ok()) return Error{held.error()};
  return held.value();
}

}  // namespace zarvo
