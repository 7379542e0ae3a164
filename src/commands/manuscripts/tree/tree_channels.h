// The manuscripts tree channels: list, read, delete, create a file or a
// package, create a folder, move, rename and convert a Markdown file into a
// package. Paths are relative to the manuscripts root with "/" separators.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> manuscripts_list(AppState& state, const Json& payload);
Result<Json> manuscripts_read(AppState& state, const Json& payload);
Result<Json> manuscripts_delete(AppState& state, const Json& payload);
Result<Json> manuscripts_create_file(AppState& state, const Json& payload);
Result<Json> manuscripts_create_folder(AppState& state, const Json& payload);
Result<Json> move_manuscript(AppState& state, const Json& payload);
Result<Json> rename_manuscript(AppState& state, const Json& payload);
Result<Json> manuscripts_upgrade_to_package(AppState& state, const Json& payload);

// The new package's path relative to the root. Its folder is named by
// `clock_ms` (the channel passes the package clock), then "-2", "-3", … while
// a name is taken.
Result<std::string> convert_manuscript_to_package(AppState& state, std::string_view source_path,
                                                  std::string_view target_kind, int64_t clock_ms);

}  // namespace zarvo
