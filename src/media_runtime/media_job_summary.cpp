// A media job's summary: its derived texts, its tree and its written text.
#include "media_runtime/media_job_summary.h"

#include <algorithm>

#include "helpers/text_basics.h"
#include "json/json_optional.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_runtime_utils.h"

namespace zarvo {

namespace {

// The member `key` of an object when it is a non-negative integer.
std::optional<int64_t> non_negative(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  auto found = value.find(key);
  if (found == value.end() || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) return static_cast<int64_t>(found->get<uint64_t>());
  int64_t number = found->get<int64_t>();
  if (number < 0) return std::nullopt;
  return number;
}

// The same of the result's "progress" object.
std::optional<int64_t> progress_count(const Json& result, std::string_view key) {
  if (!result.is_object()) return std::nullopt;
  auto progress = result.find("progress");
  if (progress == result.end()) return std::nullopt;
  return non_negative(*progress, key);
}

std::optional<int64_t> plan_items(const Json& request) {
  if (request.is_object() && request.contains("imagePlanItems") && request["imagePlanItems"].is_array())
    return static_cast<int64_t>(request["imagePlanItems"].size());
  return std::nullopt;
}

std::string status_word(std::string_view status) {
  if (status == kMediaJobQueued) return "等待执行";
  if (status == kMediaJobFailed) return "执行失败";
  if (status == kMediaJobPolling) return "轮询中";
  if (status == kMediaJobCompleted) return "已完成";
  if (status == kMediaJobCancelled) return "已取消";
  if (status == kMediaJobSubmitting) return "提交中";
  if (status == kMediaJobDownloading) return "下载中";
  if (status == kMediaJobCancelRequested) return "等待取消";
  return "处理中";
}

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

MediaJobSummaryTexts media_job_summary_texts(std::string_view kind, std::string_view status, const Json& request,
                                             const std::optional<Json>& result,
                                             const std::optional<std::string_view>& last_error,
                                             int64_t artifact_count) {
  MediaJobSummaryTexts out;
  int64_t image_count = plan_items(request).value_or(non_negative(request, "count").value_or(1));
  if (auto given = request_text(request, "title")) out.title = std::move(*given);
  else if (kind == "image")
    out.title = image_count > 1 ? "图片生成 · " + std::to_string(image_count) + " 张" : "图片生成";
  else if (kind == "video") out.title = "视频生成";
  else out.title = "媒体生成";
  if (auto prompt = first_request_text(request, {"prompt", "compiledPrompt"}))
    out.summary = std::string(text_char_prefix(*prompt, 96));
  else out.summary = out.title;

  out.artifact_count = std::max<int64_t>(artifact_count, 0);
  // The attempt's own error says what happened last, whatever else is known.
  if (last_error) {
    out.latest_text = std::string(*last_error);
    return out;
  }
  if (kind == "image") {
    int64_t completed = out.artifact_count;
    std::optional<int64_t> expected;
    if (result) {
      completed = progress_count(*result, "completedImages").value_or(out.artifact_count);
      expected = progress_count(*result, "expectedImages");
    }
    if (!expected) expected = plan_items(request);
    if (!expected) expected = non_negative(request, "count");
    if (!expected) expected = std::max<int64_t>(completed, 1);
    if (completed > 0 && completed < *expected) {
      out.latest_text = "已生成 " + std::to_string(completed) + "/" + std::to_string(*expected) + " 张";
      return out;
    }
  }
  if (result && result->is_object()) {
    auto error = result->find("error");
    if (error != result->end() && error->is_string()) {
      out.latest_text = error->get<std::string>();
      return out;
    }
  }
  out.latest_text = status_word(status);
  return out;
}

Json build_media_job_summary(const MediaJobRow& job, const MediaJobAttemptRow& attempt, int64_t artifact_count) {
  MediaJobSummaryTexts texts = media_job_summary_texts(job.kind, job.status, job.request, job.result,
                                                       view_of(attempt.last_error), artifact_count);
  // Filled member by member: an initializer list would copy every value twice.
  Json out = Json::object();
  auto& o = out.get_ref<Json::object_t&>();
  o.emplace("jobId", job.job_id);
  o.emplace("id", job.job_id);
  o.emplace("kind", job.kind);
  o.emplace("source", job.source);
  o.emplace("queueMode", job.queue_mode);
  o.emplace("priority", job.priority);
  o.emplace("status", job.status);
  o.emplace("providerKey", job.provider_key);
  o.emplace("providerModel", text_or_null(job.provider_model));
  o.emplace("title", std::move(texts.title));
  o.emplace("summary", std::move(texts.summary));
  o.emplace("latestText", std::move(texts.latest_text));
  o.emplace("ownerSessionId", text_or_null(job.owner_session_id));
  o.emplace("projectId", text_or_null(job.project_id));
  o.emplace("manuscriptPath", text_or_null(job.manuscript_path));
  o.emplace("videoProjectPath", text_or_null(job.video_project_path));
  o.emplace("cancelReason", text_or_null(job.cancel_reason));
  o.emplace("archivedAt", text_or_null(job.archived_at));
  o.emplace("archiveReason", text_or_null(job.archive_reason));
  o.emplace("createdAt", job.created_at);
  o.emplace("updatedAt", job.updated_at);
  o.emplace("completedAt", text_or_null(job.completed_at));
  o.emplace("attemptNo", attempt.attempt_no);
  o.emplace("attemptStatus", attempt.status);
  o.emplace("error", text_or_null(attempt.last_error));
  o.emplace("artifactCount", texts.artifact_count);
  return out;
}

void write_media_job_summary(std::string& out, const MediaJobSummaryColumns& c, const MediaJobSummaryTexts& texts) {
  // The writer writes a tree's members sorted by key; so are these.
  auto text = [&out](const char* key, std::string_view value) {
    out += key;
    write_json_string(out, value);
  };
  auto text_or_null = [&out](const char* key, const std::optional<std::string_view>& value) {
    out += key;
    if (value) write_json_string(out, *value);
    else out += "null";
  };
  auto number = [&out](const char* key, int64_t value) {
    out += key;
    write_json_int(out, value);
  };
  text_or_null("{\"archiveReason\":", c.archive_reason);
  text_or_null(",\"archivedAt\":", c.archived_at);
  number(",\"artifactCount\":", texts.artifact_count);
  number(",\"attemptNo\":", c.attempt_no);
  text(",\"attemptStatus\":", c.attempt_status);
  text_or_null(",\"cancelReason\":", c.cancel_reason);
  text_or_null(",\"completedAt\":", c.completed_at);
  text(",\"createdAt\":", c.created_at);
  text_or_null(",\"error\":", c.last_error);
  text(",\"id\":", c.job_id);
  text(",\"jobId\":", c.job_id);
  text(",\"kind\":", c.kind);
  text(",\"latestText\":", texts.latest_text);
  text_or_null(",\"manuscriptPath\":", c.manuscript_path);
  text_or_null(",\"ownerSessionId\":", c.owner_session_id);
  text(",\"priority\":", c.priority);
  text_or_null(",\"projectId\":", c.project_id);
  text(",\"providerKey\":", c.provider_key);
  text_or_null(",\"providerModel\":", c.provider_model);
  text(",\"queueMode\":", c.queue_mode);
  text(",\"source\":", c.source);
  text(",\"status\":", c.status);
  text(",\"summary\":", texts.summary);
  text(",\"title\":", texts.title);
  text(",\"updatedAt\":", c.updated_at);
  text_or_null(",\"videoProjectPath\":", c.video_project_path);
  out += '}';
}

}  // namespace zarvo
