// Listing media jobs and their summaries, a job's artifacts, the store check.
#include "media_runtime/media_job_queries.h"

#include <algorithm>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "json/json_optional.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_utils.h"
#include "media_runtime/media_job_rows.h"
#include "media_runtime/media_sql.h"

namespace zarvo {

namespace {

struct JobFilters {
  int64_t limit = 0;
  std::optional<std::string> kind, status, source, queue_mode, manuscript_path, video_project_path, owner_session_id;
  bool include_archived = false;
};

JobFilters read_filters(const Json& payload, int64_t fallback, int64_t most, bool paths) {
  JobFilters filters;
  filters.limit = fallback;
  if (!payload.is_object()) return filters;
  if (auto limit = json_int64_member(payload, "limit")) filters.limit = std::clamp<int64_t>(*limit, 1, most);
  filters.kind = request_text(payload, "kind");
  filters.status = request_text(payload, "status");
  filters.source = request_text(payload, "source");
  if (auto mode = first_request_text(payload, {"queueMode", "queue_mode"}))
    filters.queue_mode = normalize_queue_mode(*mode);
  if (paths) {
    filters.manuscript_path = request_text(payload, "manuscriptPath");
    filters.video_project_path = request_text(payload, "videoProjectPath");
  }
  filters.owner_session_id = request_text(payload, "ownerSessionId");
  filters.include_archived = json_bool_member(payload, "includeArchived").value_or(false);
  return filters;
}

// The conditions of the filters given, each value bound (never written into
// the statement), so the planner can use the listing indexes.
struct FilterClause {
  std::string sql;
  std::vector<std::string> values;
};

FilterClause filter_clause(const JobFilters& f, const std::string& prefix) {
  FilterClause out;
  std::vector<std::string> parts;
  auto add = [&](const char* column, const std::optional<std::string>& value) {
    if (!value) return;
    out.values.push_back(*value);
    parts.push_back(prefix + column + " = ?" + std::to_string(out.values.size()));
  };
  add("kind", f.kind);
  add("status", f.status);
  add("source", f.source);
  add("queue_mode", f.queue_mode);
  add("manuscript_path", f.manuscript_path);
  add("video_project_path", f.video_project_path);
  add("owner_session_id", f.owner_session_id);
  if (!f.include_archived) parts.push_back(prefix + "archived_at IS NULL");
  if (!parts.empty()) out.sql = " WHERE " + join_texts(parts, " AND ");
  return out;
}

Result<std::vector<std::string>> select_job_ids(MediaJobsDb& db, const JobFilters& f) {
  FilterClause clause = filter_clause(f, "");
  MediaStatement query(db.db, "SELECT job_id FROM media_jobs" + clause.sql +
                                  " ORDER BY updated_at DESC, job_id DESC LIMIT ?" +
                                  std::to_string(clause.values.size() + 1));
  for (size_t i = 0; i < clause.values.size(); ++i) query.bind(static_cast<int>(i + 1), clause.values[i]);
  query.bind(static_cast<int>(clause.values.size() + 1), f.limit);
  std::vector<std::string> ids;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string id, query.text("job_id"));
    ids.push_back(std::move(id));
  }
  return ids;
}

std::optional<int64_t> non_negative(const Json& value, const char* pointer) {
  Json::json_pointer at(pointer);
  if (!value.is_object() || !value.contains(at)) return std::nullopt;
  const Json& found = value[at];
  if (!found.is_number_integer()) return std::nullopt;
  if (found.is_number_unsigned()) return static_cast<int64_t>(found.get<uint64_t>());
  int64_t number = found.get<int64_t>();
  if (number < 0) return std::nullopt;
  return number;
}

std::optional<int64_t> plan_items(const Json& request) {
  if (request.is_object() && request.contains("imagePlanItems") && request["imagePlanItems"].is_array())
    return static_cast<int64_t>(request["imagePlanItems"].size());
  return std::nullopt;
}

std::string status_word(std::string_view status) {
  if (status == "queued") return "等待执行";
  if (status == "failed") return "执行失败";
  if (status == "polling") return "轮询中";
  if (status == "completed") return "已完成";
  if (status == "cancelled") return "已取消";
  if (status == "submitting") return "提交中";
  if (status == "downloading") return "下载中";
  if (status == "cancel_requested") return "等待取消";
  return "处理中";
}

}  // namespace

Json build_media_job_summary(const MediaJobRow& job, const MediaJobAttemptRow& attempt, int64_t artifact_count) {
  const Json& request = job.request;
  int64_t image_count = plan_items(request).value_or(non_negative(request, "/count").value_or(1));
  std::string title;
  if (auto given = request_text(request, "title"))
    title = *given;
  else if (job.kind == "image")
    title = image_count > 1 ? "图片生成 · " + std::to_string(image_count) + " 张" : "图片生成";
  else if (job.kind == "video")
    title = "视频生成";
  else
    title = "媒体生成";
  std::string summary = title;
  if (auto prompt = first_request_text(request, {"prompt", "compiledPrompt"}))
    summary = std::string(text_char_prefix(*prompt, 96));

  std::optional<std::string> progress;
  int64_t artifacts = std::max<int64_t>(artifact_count, 0);
  if (job.kind == "image") {
    int64_t completed = artifacts;
    std::optional<int64_t> expected;
    if (job.result) {
      completed = non_negative(*job.result, "/progress/completedImages").value_or(artifacts);
      expected = non_negative(*job.result, "/progress/expectedImages");
    }
    if (!expected) expected = plan_items(request);
    if (!expected) expected = non_negative(request, "/count");
    if (!expected) expected = std::max<int64_t>(completed, 1);
    if (completed > 0 && completed < *expected)
      progress = "已生成 " + std::to_string(completed) + "/" + std::to_string(*expected) + " 张";
  }
  std::string latest;
  if (attempt.last_error)
    latest = *attempt.last_error;
  else if (progress)
    latest = *progress;
  else if (job.result && job.result->is_object() && job.result->contains("error") && (*job.result)["error"].is_string())
    latest = (*job.result)["error"].get<std::string>();
  else
    latest = status_word(job.status);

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
  o.emplace("title", title);
  o.emplace("summary", summary);
  o.emplace("latestText", latest);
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
  o.emplace("artifactCount", artifacts);
  return out;
}

Result<Json> list_media_jobs(const AppState& state, const Json& payload) {
  JobFilters filters = read_filters(payload, 100, 300, true);
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  ZARVO_TRY_ASSIGN(auto ids, select_job_ids(*db, filters));
  Json items = Json::array();
  for (const auto& id : ids) {
    ZARVO_TRY_ASSIGN(Json view, load_media_job_view(*db, id));
    items.push_back(std::move(view));
  }
  return Json{{"success", true}, {"items", std::move(items)}};
}

Result<Json> list_media_job_summaries(const AppState& state, const Json& payload) {
  JobFilters f = read_filters(payload, 50, 200, false);
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  // One statement for the page: each job with its current attempt and the
  // count of its artifacts, so a page costs what it shows.
  FilterClause clause = filter_clause(f, "j.");
  MediaStatement query(db->db, std::string("SELECT j.*, ") + kJoinedAttemptColumns +
                                   ", (SELECT COUNT(*) FROM media_job_artifacts x WHERE x.job_id = j.job_id) AS "
                                   "artifact_count FROM media_jobs j LEFT JOIN media_job_attempts a ON a.job_id = "
                                   "j.job_id AND a.attempt_no = j.current_attempt_no" +
                                   clause.sql + " ORDER BY j.updated_at DESC, j.job_id DESC LIMIT ?" +
                                   std::to_string(clause.values.size() + 1));
  for (size_t i = 0; i < clause.values.size(); ++i) query.bind(static_cast<int>(i + 1), clause.values[i]);
  query.bind(static_cast<int>(clause.values.size() + 1), f.limit);
  Json items = Json::array();
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(MediaJobRow job, read_media_job_row(query, ""));
    ZARVO_TRY_ASSIGN(auto attempt_id, query.optional_text("a_attempt_id"));
    if (!attempt_id) return Error{"attempt missing for job " + job.job_id};
    ZARVO_TRY_ASSIGN(MediaJobAttemptRow attempt, read_media_attempt_row(query, "a_"));
    ZARVO_TRY_ASSIGN(int64_t count, query.integer("artifact_count"));
    items.push_back(build_media_job_summary(job, attempt, count));
  }
  return Json{{"success", true}, {"items", std::move(items)}};
}

Result<Json> get_media_job_artifacts(const AppState& state, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  MediaStatement job(db->db, "SELECT status FROM media_jobs WHERE job_id = ?1");
  job.bind(1, job_id);
  ZARVO_TRY_ASSIGN(bool exists, job.step());
  Json status;
  if (exists) {
    ZARVO_TRY_ASSIGN(std::string text, job.text("status"));
    status = text;
  }
  ZARVO_TRY_ASSIGN(auto rows, list_media_job_artifacts(*db, job_id));
  Json items = Json::array();
  for (const auto& row : rows) items.push_back(media_job_artifact_view(row));
  return Json{{"success", true},
              {"jobId", job_id},
              {"exists", exists},
              {"status", status},
              {"artifactCount", static_cast<int64_t>(rows.size())},
              {"items", std::move(items)}};
}

Result<Json> load_media_job_view_by_id(const AppState& state, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  return load_media_job_view(*db, job_id);
}

Status check_media_jobs_db(const AppState& state) {
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  return {};
}

}  // namespace zarvo
