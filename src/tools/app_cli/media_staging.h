// The staged inputs of a media action's job: the copies of its input files
// made in its job folder (ffmpeg sees only that folder) cost disk only while
// the job runs. A job's staging is removed when it ends, whatever way it
// ends, and a start removes what a killed run left in the job folders of the
// active space; the job's outputs stay.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "media_providers/reference_media.h"

namespace zarvo {

struct AppState;

// The folder a media job makes its own folder in, held open and made where
// missing: the folder the caller named (relative to the workspace root, or
// absolute; one `gate` admits, since it is written into), else the
// workspace's `default_inner`. Beneath the workspace no link is followed on
// the way; a folder elsewhere (the data folder, one the person chose) is held
// as it really lies.
Result<HeldFolder> media_job_base(AppState& state, const ReferenceFileGate& gate,
                                  const std::optional<std::string>& directory,
                                  const std::filesystem::path& default_inner);
// The job's own folder `job_id` (one plain name) made in `base` and held.
Result<HeldFolder> make_media_job_folder(const HeldFolder& base, const std::string& job_id);

// One job's staging, from the job folder's making to the job's end. The
// folder is held open as it was made (a link put in its place later is not
// followed), and while the staging lives a start leaves the folder alone.
// The folder is noted in the application data ("media-staging") until the
// job's end, so the start after a kill finds it wherever it lies.
class MediaJobStaging {
 public:
  explicit MediaJobStaging(HeldFolder job_folder);
  ~MediaJobStaging();
  MediaJobStaging(const MediaJobStaging&) = delete;
  MediaJobStaging& operator=(const MediaJobStaging&) = delete;

  // The path the job folder is known by (for ffmpeg's arguments and answers).
  const std::filesystem::path& job_dir() const { return job_dir_; }
  // The job folder as it was made: copies are made beneath it.
  const HeldFolder& folder() const { return folder_; }
  // A copy made in the job folder under this name.
  void keep(const std::string& name);
  // The copies made so far removed now (the run that read them is done).
  void remove_staged();

 private:
  HeldFolder folder_;
  std::filesystem::path job_dir_;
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
