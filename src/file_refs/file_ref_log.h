// The log records file work leaves: "file.operation" progress records of the
// file operations and "file.path" records of each reference resolution stage.
// Neither may be called while the caller holds the store lock (the debug
// switch is read under it).
#pragma once

#include <string_view>

#include "json/json_write.h"

namespace zarvo {

struct AppState;

// "[file-op] operation=<name> detail=<compact JSON>".
void log_file_operation(const AppState& state, std::string_view operation, const Json& detail);

// "[file-path] stage=<stage> kind=<kind> source=<shortened> detail=<compact JSON>".
void log_file_path_resolution(const AppState& state, std::string_view stage, std::string_view reference,
                              const Json& detail);

}  // namespace zarvo
