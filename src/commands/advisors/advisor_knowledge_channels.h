// An advisor's knowledge folder and avatar: the file pickers, the import of
// files and folders, the removal of one file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Every regular file under the paths (links and other kinds left out, links
// never followed), in path order without repeats; collected whole before
// anything is copied.
Result<std::vector<std::filesystem::path>> collect_import_files(const std::vector<std::string>& paths);

Result<Json> advisors_pick_knowledge_files(AppState& state, const Json& payload);
Result<Json> advisors_pick_knowledge_folder(AppState& state, const Json& payload);
Result<Json> advisors_select_avatar(AppState& state, const Json& payload);
Result<Json> advisors_upload_knowledge(AppState& state, const Json& payload);
Result<Json> advisors_delete_knowledge(AppState& state, const Json& payload);

}  // namespace zarvo
