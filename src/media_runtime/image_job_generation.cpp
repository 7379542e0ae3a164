// An image job's images: the image generation run, every finished image
// recorded as the job's artifact before the run goes on.
#include "media_runtime/image_job_generation.h"

#include <system_error>

#include "host_impl/subject_rules.h"
#include "media_providers/image_generation_run.h"
#include "media_runtime/image_submit_task.h"
#include "media_runtime/media_job_db.h"

namespace zarvo {

std::optional<std::filesystem::path> image_attempt_deliveries(const AppState& state, const MediaJobRecord& job) {
  if (!is_plain_folder_name(job.attempt.attempt_id)) return std::nullopt;
  auto dir = media_runtime_dir(state);
  if (!dir.ok()) return std::nullopt;
  return *dir / "image-deliveries" / job.attempt.attempt_id;
}

void drop_image_attempt_deliveries(const AppState& state, const MediaJobRecord& job) {
  auto dir = image_attempt_deliveries(state, job);
  if (!dir) return;
  std::error_code ec;
  std::filesystem::remove_all(*dir, ec);
}

Result<GeneratedJobImages> generate_images_for_job(AppState& state, const Json& request, const MediaJobRecord& job,
                                                   uint64_t already_persisted) {
  Json body = request;
  // The job's chosen model is the request's unless the request names one.
  if (body.is_object() && job.job.provider_model && !body.contains("model")) body["model"] = *job.job.provider_model;
  auto persist = [&](const MediaAssetRecord& record, uint64_t number, uint64_t count) -> Status {
    return persist_image_artifact(state, job, record, number, count);
  };
  ZARVO_TRY_ASSIGN(ImageRunResult run, run_image_generation(state, body, persist, already_persisted,
                                                           image_attempt_deliveries(state, job).value_or("")));
  GeneratedJobImages out;
  out.assets = std::move(run.assets);
  if (!out.assets.empty()) {
    out.provider = out.assets.front().provider.value_or("");
    out.provider_template = out.assets.front().provider_template.value_or("");
    out.model = out.assets.front().model.value_or("");
  }
  return out;
}

}  // namespace zarvo
