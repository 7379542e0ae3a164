// An image job's images, one request each to the configured image endpoint,
// every finished image recorded before the next is asked for.
#include "media_runtime/image_job_generation.h"

#include <algorithm>
#include <system_error>

#include "app_state/workspace.h"
#include "auth/auth_state_sync.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "host_impl/file_hash.h"
#include "media/image_generation.h"
#include "media/reference_file_gate.h"
#include "media_runtime/image_submit_task.h"
#include "media_runtime/media_runtime_utils.h"
#include "official_support/official_realm.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMostImagesPerJob = 8;

std::string mime_type_of(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  if (ext == ".gif") return "image/gif";
  return "application/octet-stream";
}

Json generation_input(const Json& request) {
  Json input{{"prompt", first_request_text(request, {"prompt", "compiledPrompt"}).value_or("")},
             {"aspectRatio", request_text(request, "aspectRatio").value_or("3:4")}};
  if (auto quality = request_text(request, "quality")) input["quality"] = *quality;
  if (request.is_object() && request.contains("referenceImages") && request["referenceImages"].is_array()) {
    Json references = Json::array();
    for (const auto& item : request["referenceImages"])
      if (auto text = json_self_text(item);
          text && (text->starts_with("data:") || text->starts_with("https://") || text->starts_with("http://")))
        references.push_back(*text);
    if (!references.empty()) input["referenceImages"] = std::move(references);
  }
  return input;
}

}  // namespace

Result<GeneratedJobImages> generate_images_for_job(AppState& state, const Json& request, const MediaJobRecord& job) {
  ZARVO_TRY_ASSIGN(Json stored, read_app_settings(state));
  Json settings = settings_with_auth_state(state, stored);
  auto endpoint = resolve_image_endpoint(settings);
  if (!endpoint) return Error{"image provider not available"};
  std::string model = job.job.provider_model.value_or(endpoint->model);
  int64_t planned = std::clamp<int64_t>(first_integer_field(request, {"count"}).value_or(1), 1, kMostImagesPerJob);
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  Json input = generation_input(request);
  GeneratedJobImages out;
  out.provider = endpoint->provider;
  out.provider_template = endpoint->provider_template;
  out.model = model;
  std::string stamp = timestamped_id("media");
  ImageEndpoint chosen = *endpoint;
  chosen.model = model;
  ImageRequestContext context{workspace_file_gate(state), is_official_request_url(settings, endpoint->endpoint)};
  for (int64_t position = 1; position <= planned; ++position) {
    ZARVO_TRY_ASSIGN(Json answer, image_provider_request(chosen, input, context));
    std::string relative = "generated/" + stamp + "-" + std::to_string(position) + ".png";
    fs::path target = media_dir / relative;
    ZARVO_TRY_STATUS(ensure_parent_dir(target));
    ZARVO_TRY_STATUS(extract_generated_image(target, result_payload(answer), endpoint->endpoint));
    MediaAssetRecord asset;
    asset.id = stamp + "-" + std::to_string(position);
    asset.source = "generated";
    asset.title = request_text(request, "title");
    asset.prompt = input["prompt"].get<std::string>();
    asset.provider = endpoint->provider;
    asset.provider_template = endpoint->provider_template;
    asset.model = model;
    asset.aspect_ratio = input["aspectRatio"].get<std::string>();
    asset.quality = request_text(request, "quality");
    asset.mime_type = mime_type_of(target);
    if (auto digest = sha256_file_hex(target); digest.ok()) asset.content_hash = *digest;
    asset.relative_path = relative;
    asset.project_id = job.job.project_id;
    asset.bound_manuscript_path = job.job.manuscript_path;
    asset.created_at = now_millis_text();
    asset.updated_at = asset.created_at;
    asset.absolute_path = target.string();
    asset.preview_url = path_to_file_url(target.string());
    std::error_code ec;
    asset.exists = fs::is_regular_file(target, ec);
    ZARVO_TRY_STATUS(
        persist_image_artifact(state, job, asset, static_cast<uint64_t>(position), static_cast<uint64_t>(planned)));
    out.assets.push_back(std::move(asset));
  }
  return out;
}

}  // namespace zarvo
