// The image generation of an image job: the image generation run (planned
// batch or single path, any provider template), every finished image handed
// to `persist_image_artifact` as it arrives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "media_runtime/media_job_records.h"
#include "records/media_asset_records.h"

namespace zarvo {

struct GeneratedJobImages {
  std::vector<MediaAssetRecord> assets;
  std::string provider;
  std::string provider_template;
  std::string model;
};

// Fails with the first provider or persistence error; images recorded
// before it stay recorded. The first `already_persisted` planned images were
// recorded by this attempt before it was cut off (a restart): they are not
// asked for again, nor is a picture the provider delivered to the attempt
// before the cut (kept in the attempt's delivery folder).
// A retry of a job that ended short of its pictures counts those its
// earlier attempts recorded among `already_persisted`: it asks only for the
// ones the job still lacks. `numbered_after`: the pictures of the job's
// earlier rounds (a completed job asked again), whose numbers this
// attempt's titles go on after. A picture the disk has no room for waits
// for room (said in the job's log) until the job is cancelled.
Result<GeneratedJobImages> generate_images_for_job(AppState& state, const Json& request, const MediaJobRecord& job,
                                                   uint64_t already_persisted = 0, uint64_t numbered_after = 0);

// The folder where an image attempt keeps the pictures delivered to it until
// they are recorded, ".zarvo/media-runtime/image-deliveries/<attempt id>",
// made where missing and held beneath the workspace root (a link on the way
// refused with its reason); none when the attempt's id cannot name a folder.
Result<std::optional<HeldFolder>> image_attempt_deliveries(AppState& state, const MediaJobRecord& job);
// Removes that folder once the attempt runs no more (a link in its place is
// removed itself, never followed).
void drop_image_attempt_deliveries(AppState& state, const MediaJobRecord& job);
// Whether the job, as stored, may still run its attempt numbered
// `attempt_no`: that is its current attempt, queued (for a retry) or held in
// a working state (a start takes the lease back and runs it again).
bool image_attempt_may_run_again(const MediaJobRecord& stored, int64_t attempt_no);
// At a start, before the runtime runs anything: removes the delivery folders
// of attempts that run no more (their job ended, is being cancelled, runs
// another attempt or is gone), which a kill after the job's end left behind.
// A folder whose attempt cannot be read now is kept.
void drop_ended_image_deliveries(AppState& state);

}  // namespace zarvo
