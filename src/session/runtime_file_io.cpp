// Private folders, missing-aware reads and removals for runtime files.
#include "session/runtime_file_io.h"

#include <system_error>

#include "app_state/session_files.h"
#include "core/paths.h"
#include "logging/file_io.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<fs::path> session_data_subdir(const fs::path& store_path, std::string_view name) {
  ZARVO_TRY_ASSIGN(fs::path parent, store_parent_dir(store_path));
  return ensure_private_dir(parent / std::string(name));
}

Result<std::optional<std::string>> read_file_if_present(const fs::path& path) {
  auto text = read_file_bytes(path);
  if (text.ok()) return std::optional<std::string>{std::move(*text)};
  if (text.error_kind() == ErrorKind::NotFound) return std::optional<std::string>{};
  return std::move(text).take_error();
}

Status remove_file_if_present(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Error{io_error_text(ec)};
  return ok_status();
}

}  // namespace zarvo
