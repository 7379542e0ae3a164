// A short clip made by the real ffmpeg for the media actions' tests: one
// second of its test picture (160x120, 10 frames a second) with a 440 Hz
// tone.
#pragma once

#include <chrono>
#include <filesystem>

#include "helpers/child_process.h"

namespace zarvo::testing {

// Whether ffmpeg wrote the clip to `out`; `time_limit` 0 is no limit of the
// runner's own.
inline bool make_talking_clip(const std::filesystem::path& out, std::chrono::milliseconds time_limit = {}) {
  ChildProcessRequest request;
  request.argv = {"ffmpeg",    "-v",        "error", "-y",
                  "-f",        "lavfi",     "-i",    "testsrc=size=160x120:rate=10:duration=1",
                  "-f",        "lavfi",     "-i",    "sine=frequency=440:duration=1",
                  "-shortest", out.string()};
  request.time_limit = time_limit;
  return run_child_process(request).value().success();
}

}  // namespace zarvo::testing
