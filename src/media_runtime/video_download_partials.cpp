// Start-up's removal of video downloads no job resumes.
#include "media_runtime/video_download_partials.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "app_state/workspace.h"
#include "media_runtime/media_bytes_fetch.h"
#include "media_runtime/media_job_db.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/video_provider_exchange.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// When this process began: a partial written since may be a download of
// this run or of another instance going on.
const fs::file_time_type kProcessStart = fs::file_time_type::clock::now();

}  // namespace

size_t remove_abandoned_video_downloads(AppState& state) {
  auto media = workspace_media_dir(state);
  if (!media.ok()) return 0;
  const fs::path folder = *media / "generated";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  std::set<fs::path> resumed;
  {
    auto db = open_media_jobs_db(state);
    if (!db.ok()) return 0;
    SqliteStatement downloading(**db, "SELECT job_id FROM media_jobs WHERE kind = 'video' AND status = 'downloading'");
    while (true) {
      auto row = downloading.step();
      if (!row.ok()) return 0;  // unsure what resumes: nothing goes
      if (!*row) break;
      auto id = downloading.text("job_id");
      if (id.ok()) resumed.insert(media_download_temporary(*media / video_relative_path(*id)));
    }
  }
  size_t removed = 0;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (!name.starts_with("media-") || !name.ends_with(".mp4.tmp") || resumed.count(path)) continue;
    std::error_code info;
    if (!it->is_regular_file(info) || it->is_symlink(info)) continue;
    if (fs::last_write_time(path, info) >= kProcessStart || info) continue;
    if (fs::remove(path, info)) ++removed;
  }
  return removed;
}

}  // namespace zarvo
