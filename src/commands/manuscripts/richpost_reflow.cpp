// The reflow after a save, without the page engine.
#include "commands/manuscripts/richpost_reflow.h"

#include "manuscripts/package_files.h"
#include "manuscripts/package_state.h"

namespace zarvo {

Result<Json> reflow_package_content(AppState*, const std::filesystem::path& folder, std::string_view, std::string_view) {
  if (!recognised_package_kind(folder)) return Error{"未识别的工程类型"};
  return read_manuscript_package_state(folder);
}

}  // namespace zarvo
