// An application state whose one knowledge source is a tracked folder,
// registered as the knowledge view registers one (the store's record and the
// knowledge folder's "docs/sources.json", sealed for the folder), for the
// knowledge benchmarks.
#pragma once

#include <filesystem>
#include <memory>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "bench_files.h"
#include "file_refs/document_source_seal.h"
#include "records/document_source_record.h"

namespace zarvo {

// The source "tracked" ("Tracked Folder") at `folder`, holding `files`
// files; the workspace is "workspace" in `home`, the store "zarvo-state.json".
inline std::unique_ptr<AppState> tracked_folder_state(const std::filesystem::path& home,
                                                      const std::filesystem::path& folder, int files) {
  const std::filesystem::path workspace = home / "workspace";
  auto store = std::make_unique<AppStore>();
  store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
  store->active_space_id = "default";
  store->settings = Json{{"workspace_dir", workspace.string()}};
  DocumentKnowledgeSourceRecord source;
  source.id = "tracked";
  source.kind = "tracked-folder";
  source.name = "Tracked Folder";
  source.root_path = folder.string();
  store_list<DocumentKnowledgeSourceRecord>(*store).push_back(source);
  Json entry{{"id", source.id},  {"kind", source.kind}, {"name", source.name}, {"rootPath", source.root_path},
             {"createdAt", "1"}, {"updatedAt", "1"},    {"fileCount", files}};
  std::error_code ec;
  entry[kRootSealMember] = document_source_seal(source.id, std::filesystem::weakly_canonical(folder, ec));
  write_bench_file(workspace / "knowledge" / "docs" / "sources.json", Json{{"sources", Json::array({entry})}}.dump());
  return make_app_state(home / "zarvo-state.json", std::move(store), workspace);
}

}  // namespace zarvo
