// The staged inputs of a media action's job: the copies of its input files
// made in its job folder (ffmpeg sees only that folder) cost disk only while
// the job runs. A job's staging is removed when it ends, whatever way it
// ends, and a start removes what a killed run left in the job folders of the
// active space; the job's outputs stay.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/owned_fd.h"

namespace zarvo {

struct AppState;

// One job's staging, from the job folder's making to the job's end. The
// folder is held open as it was made (a link put in its place later is not
// followed), and while the staging lives a start leaves the folder alone.
// The folder is noted in the application data ("media-staging") until the
// job's end, so the start after a kill finds it wherever it lies.
class MediaJobStaging {
 public:
  explicit MediaJobStaging(std::filesystem::path job_dir);
  ~MediaJobStaging();
  MediaJobStaging(const MediaJobStaging&) = delete;
  MediaJobStaging& operator=(const MediaJobStaging&) = delete;

  const std::filesystem::path& job_dir() const { return job_dir_; }
  // A copy made in the job folder under this name.
  void keep(const std::string& name);
  // The copies made so far removed now (the run that read them is done).
  void remove_staged();

 private:
  std::filesystem::path job_dir_;
  OwnedFd folder_;
  std::filesystem::path note_;
  std::vector<std::string> staged_;
};

// "input-<n>-<name>": a staged input's name.
bool is_staged_input_name(std::string_view name);

// The staged inputs a killed run left, removed: in the job folders it noted,
// and in those of the active space (the media folder's "edits" and
// ".zarvo/media-transcripts", where runs from before the notes kept theirs);
// folders of jobs running now are left alone. How many were removed.
size_t remove_stale_media_staging(AppState& state);

}  // namespace zarvo
