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


namespace {

// When this process began: a partial written since may be a download of
// this run or of another instance going on.
const auto kProcessStart = std::chrono::system_clock::now();

bool written_since_start(const struct stat& info) {
  const auto written =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return written >= kProcessStart;
}

}  // namespace

size_t remove_abandoned_video_downloads(AppState& state) {
  auto media = workspace_media_dir(state);
  if (!media.ok()) return 0;
  // The partials are looked at and removed beneath media/generated held: a
  // link in its place is no folder of the app's, and nothing through it goes.
  auto generated = held_workspace_folder(state, "media/generated");
  if (!generated.ok()) return 0;
  std::set<std::string> resumed;
  {
    auto db = open_media_jobs_db(state);
    if (!db.ok()) return 0;
    SqliteStatement downloading(**db, "SELECT job_id FROM media_jobs WHERE kind = 'video' AND status = 'downloading'");
    while (true) {
      auto row = downloading.step();
      if (!row.ok()) return 0;  // unsure what resumes: nothing goes
      if (!*row) break;
      auto id = downloading.text("job_id");
      if (id.ok()) resumed.insert(media_download_temporary(*media / video_relative_path(*id)).filename().string());
    }
  }
  auto entries = generated->entries();
  if (!entries.ok()) return 0;
  size_t removed = 0;
  for (const FolderEntry& entry : *entries) {
    const std::string& name = entry.name;
    if (!name.starts_with("media-") || !name.ends_with(".mp4.tmp") || resumed.count(name)) continue;
    if (!S_ISREG(entry.info.st_mode) || written_since_start(entry.info)) continue;
    if (generated->remove(name).ok()) ++removed;
  }
  return removed;
}

}  // namespace zarvo
