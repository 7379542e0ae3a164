// Listing media jobs and their summaries, a job's artifacts, the store check.
#include "media_runtime/media_job_queries.h"

#include <algorithm>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_utils.h"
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

// The columns a summary reads, in a fixed order read by position: the job's,
// its current attempt's (under "a_") and the count of its artifacts.
constexpr const char* kSummaryColumns =
    "SELECT j.job_id, j.kind, j.source, j.queue_mode, j.priority, j.status, j.provider_key, j.provider_model, "
    "j.request_json, j.result_json, j.project_id, j.manuscript_path, j.video_project_path, j.owner_session_id, "
    "j.cancel_reason, j.archived_at, j.archive_reason, j.created_at, j.updated_at, j.completed_at, "
    "a.attempt_id AS a_attempt_id, a.attempt_no AS a_attempt_no, a.status AS a_status, a.last_error AS a_last_error, "
    "(SELECT COUNT(*) FROM media_job_artifacts x WHERE x.job_id = j.job_id) AS artifact_count "
    "FROM media_jobs j LEFT JOIN media_job_attempts a ON a.job_id = j.job_id AND a.attempt_no = j.current_attempt_no";

struct SummaryRow {
  MediaJobRow job;
  // Only the number, status and last error: what a summary shows.
  MediaJobAttemptRow attempt;
  int64_t artifact_count = 0;
};

Result<SummaryRow> read_summary_row(const MediaStatement& row) {
  SummaryRow out;
  MediaJobRow& job = out.job;
  ZARVO_TRY_ASSIGN(job.job_id, row.text_at(0));
  ZARVO_TRY_ASSIGN(job.kind, row.text_at(1));
  ZARVO_TRY_ASSIGN(job.source, row.text_at(2));
  ZARVO_TRY_ASSIGN(job.queue_mode, row.text_at(3));
  ZARVO_TRY_ASSIGN(job.priority, row.text_at(4));
  ZARVO_TRY_ASSIGN(job.status, row.text_at(5));
  ZARVO_TRY_ASSIGN(job.provider_key, row.text_at(6));
  ZARVO_TRY_ASSIGN(job.provider_model, row.optional_text_at(7));
  ZARVO_TRY_ASSIGN(std::string request_text, row.text_at(8));
  auto request = parse_bounded_json(request_text);
  job.request = request.ok() ? std::move(request).value() : Json();
  ZARVO_TRY_ASSIGN(auto result_text, row.optional_text_at(9));
  ZARVO_TRY_ASSIGN(job.project_id, row.optional_text_at(10));
  ZARVO_TRY_ASSIGN(job.manuscript_path, row.optional_text_at(11));
  ZARVO_TRY_ASSIGN(job.video_project_path, row.optional_text_at(12));
  ZARVO_TRY_ASSIGN(job.owner_session_id, row.optional_text_at(13));
  ZARVO_TRY_ASSIGN(job.cancel_reason, row.optional_text_at(14));
  ZARVO_TRY_ASSIGN(job.archived_at, row.optional_text_at(15));
  ZARVO_TRY_ASSIGN(job.archive_reason, row.optional_text_at(16));
  ZARVO_TRY_ASSIGN(job.created_at, row.text_at(17));
  ZARVO_TRY_ASSIGN(job.updated_at, row.text_at(18));
  ZARVO_TRY_ASSIGN(job.completed_at, row.optional_text_at(19));
  ZARVO_TRY_ASSIGN(auto attempt_id, row.optional_text_at(20));
  if (!attempt_id) return Error{"attempt missing for job " + job.job_id};
  out.attempt.attempt_id = std::move(*attempt_id);
  ZARVO_TRY_ASSIGN(out.attempt.attempt_no, row.integer_at(21));
  ZARVO_TRY_ASSIGN(out.attempt.status, row.text_at(22));
  ZARVO_TRY_ASSIGN(out.attempt.last_error, row.optional_text_at(23));
  // The result only speaks when the attempt has no error of its own.
  if (!out.attempt.last_error) job.result = parse_json_column(result_text);
  ZARVO_TRY_ASSIGN(out.artifact_count, row.integer_at(24));
  return out;
}

}  // namespace

Json build_media_job_summary(MediaJobRow job, MediaJobAttemptRow attempt, int64_t artifact_count) {
  const Json& request = job.request;
  int64_t image_count = plan_items(request).value_or(non_negative(request, "/count").value_or(1));
  std::string title;
  if (auto given = request_text(request, "title"))
    title = std::move(*given);
  else if (job.kind == "image")
    title = image_count > 1 ? "图片生成 · " + std::to_string(image_count) + " 张" : "图片生成";
  else if (job.kind == "video")
    title = "视频生成";
  else
    title = "媒体生成";
  std::string summary;
  if (auto prompt = first_request_text(request, {"prompt", "compiledPrompt"}))
    summary = std::string(text_char_prefix(*prompt, 96));
  else
    summary = title;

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
    latest = std::move(*progress);
  else if (job.result && job.result->is_object() && job.result->contains("error") && (*job.result)["error"].is_string())
    latest = (*job.result)["error"].get<std::string>();
  else
    latest = status_word(job.status);

  // Filled member by member, each text moved in. The object keeps its keys
  // sorted, so they are inserted in that order, each at the end in constant
  // time (a wrong hint would only cost a search, never change the answer).
  Json out = Json::object();
  auto& o = out.get_ref<Json::object_t&>();
  auto put = [&o](const char* key, Json value) { o.emplace_hint(o.end(), key, std::move(value)); };
  auto text = [](std::string& value) { return Json(std::move(value)); };
  auto moved_or_null = [](std::optional<std::string>& value) { return value ? Json(std::move(*value)) : Json(nullptr); };
  put("archiveReason", moved_or_null(job.archive_reason));
  put("archivedAt", moved_or_null(job.archived_at));
  put("artifactCount", artifacts);
  put("attemptNo", attempt.attempt_no);
  put("attemptStatus", text(attempt.status));
  put("cancelReason", moved_or_null(job.cancel_reason));
  put("completedAt", moved_or_null(job.completed_at));
  put("createdAt", text(job.created_at));
  put("error", moved_or_null(attempt.last_error));
  put("id", job.job_id);
  put("jobId", text(job.job_id));
  put("kind", text(job.kind));
  put("latestText", text(latest));
  put("manuscriptPath", moved_or_null(job.manuscript_path));
  put("ownerSessionId", moved_or_null(job.owner_session_id));
  put("priority", text(job.priority));
  put("projectId", moved_or_null(job.project_id));
  put("providerKey", text(job.provider_key));
  put("providerModel", moved_or_null(job.provider_model));
  put("queueMode", text(job.queue_mode));
  put("source", text(job.source));
  put("status", text(job.status));
  put("summary", text(summary));
  put("title", text(title));
  put("updatedAt", text(job.updated_at));
  put("videoProjectPath", moved_or_null(job.video_project_path));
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
  MediaStatement query(db->db, std::string(kSummaryColumns) + clause.sql +
                                   " ORDER BY j.updated_at DESC, j.job_id DESC LIMIT ?" +
                                   std::to_string(clause.values.size() + 1));
  for (size_t i = 0; i < clause.values.size(); ++i) query.bind(static_cast<int>(i + 1), clause.values[i]);
  query.bind(static_cast<int>(clause.values.size() + 1), f.limit);
  Json items = Json::array();
  items.get_ref<Json::array_t&>().reserve(static_cast<size_t>(f.limit));
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(SummaryRow read, read_summary_row(query));
    items.push_back(build_media_job_summary(std::move(read.job), std::move(read.attempt), read.artifact_count));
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
