// A media job database named by its path, for tests: its folder made and
// held, then opened as the app opens the workspace's.
#pragma once

#include <filesystem>
#include <memory>
#include <system_error>

#include "helpers/held_folder.h"
#include "media_runtime/media_job_db.h"

namespace zarvo {

inline Result<std::shared_ptr<SqliteConnection>> open_media_jobs_db_at(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::absolute(file.parent_path()), ec);
  if (ec) return Error{ec.message()};
  ZARVO_TRY_ASSIGN(HeldFolder held, HeldFolder::open_real(folder));
  return open_media_jobs_db_in(held, file.filename().string());
}

}  // namespace zarvo
