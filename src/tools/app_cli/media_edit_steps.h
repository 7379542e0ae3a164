// The steps of a media edit: one builder per operation (trim, concat,
// crop_scale, speed, mute, replace_audio) that checks the operation, stages
// its inputs into the job folder and answers the ffmpeg arguments of its run,
// the artifact entry and what the step leaves as the current file and the
// clip list. A builder's checks run when its step is reached, so earlier
// steps have run by then.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/media_edit_request.h"

namespace zarvo {

// What the steps so far left: the current file and the clips.
struct MediaEditProgress {
  std::filesystem::path source;
  std::filesystem::path current;
  std::vector<std::filesystem::path> clips;
};

enum class MediaEditClips { kKeep, kAppend, kReplace };

struct MediaEditStep {
  std::filesystem::path output;   // the current file once the step ran
  std::vector<std::string> args;  // ffmpeg's arguments; empty when nothing runs
  Json artifact;                  // appended once the run succeeded (with args)
  MediaEditClips clips = MediaEditClips::kKeep;
};

struct MediaEditStepContext {
  std::filesystem::path job_dir;
  size_t index = 0;  // the operation's place in the list, from 0
  const MediaEditProgress* progress = nullptr;
  // Refuses a path the caller may not reach.
  std::function<Status(const std::filesystem::path&)> admit;
  // Admits an input and links (or copies) it into the job folder: the path
  // ffmpeg reads.
  std::function<Result<std::string>(const std::filesystem::path&)> stage;
};

using MediaEditStepBuilder = Result<MediaEditStep> (*)(const MediaEditOperation&, const MediaEditStepContext&);

// The builder of an operation type, compared exactly; none for another text.
MediaEditStepBuilder media_edit_step_builder(std::string_view type);

// The current file and the clip list after a step.
void apply_media_edit_step(MediaEditProgress& progress, const MediaEditStep& step);

}  // namespace zarvo
