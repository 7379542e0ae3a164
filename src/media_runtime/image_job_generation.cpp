// An image job's images: the image generation run, every finished image
// recorded as the job's artifact before the run goes on.
#include "media_runtime/image_job_generation.h"

#include "media/image_generation_run.h"
#include "media_runtime/image_submit_task.h"

namespace zarvo {

Result<GeneratedJobImages> generate_images_for_job(AppState& state, const Json& request, const MediaJobRecord& job,
                                                   uint64_t already_persisted) {
  Json body = request;
  // The job's chosen model is the request's unless the request names one.
  if (body.is_object() && job.job.provider_model && !body.contains("model")) body["model"] = *job.job.provider_model;
  auto persist = [&](const MediaAssetRecord& record, uint64_t number, uint64_t count) -> Status {
    return persist_image_artifact(state, job, record, number, count);
  };
  ZARVO_TRY_ASSIGN(ImageRunResult run, run_image_generation(state, body, persist, already_persisted));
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
