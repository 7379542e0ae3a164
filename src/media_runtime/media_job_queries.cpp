// Listing media jobs and their summaries, a job's artifacts, the store check.
#include "media_runtime/media_job_queries.h"

#include <algorithm>

#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "json/json_prewritten.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_summary.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_utils.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

namespace {

struct JobFilters {
  int64_t limit = 0;
  std::optional<std::string> kind, status, source, queue_mode, manuscript_path, video_project_path, owner_session_id;
  bool include_archived = false;
};

// A listing's payload; the filters are taken from it.
struct JobListRequest {
  std::optional<int64_t> limit;
  std::optional<std::string> kind;
  std::optional<std::string> status;
  std::optional<std::string> source;
  std::optional<std::string> queue_mode;  // else "queue_mode"
  std::optional<std::string> queue_mode_snake;
  std::optional<std::string> manuscript_path;
  std::optional<std::string> video_project_path;
  std::optional<std::string> owner_session_id;
  bool include_archived = false;

  static constexpr std::string_view record_name = "JobListRequest";
  static constexpr bool record_defaults = true;
  template <class Self = JobListRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("limit", &Self::limit),
                      field("kind", &Self::kind),
                      field("status", &Self::status),
                      field("source", &Self::source),
                      field("queueMode", &Self::queue_mode),
                      field("queue_mode", &Self::queue_mode_snake),
                      field("manuscriptPath", &Self::manuscript_path),
                      field("videoProjectPath", &Self::video_project_path),
                      field("ownerSessionId", &Self::owner_session_id),
                      field("includeArchived", &Self::include_archived)};
  }
};

JobFilters read_filters(const Json& payload, int64_t fallback, int64_t most, bool paths) {
  JobListRequest request = read_lenient_payload<JobListRequest>(payload);
  JobFilters filters;
  filters.limit = request.limit ? std::clamp<int64_t>(*request.limit, 1, most) : fallback;
  filters.kind = std::move(request.kind);
  filters.status = std::move(request.status);
  filters.source = std::move(request.source);
  if (auto mode = request.queue_mode ? request.queue_mode : request.queue_mode_snake)
    filters.queue_mode = normalize_queue_mode(*mode);
  if (paths) {
    filters.manuscript_path = std::move(request.manuscript_path);
    filters.video_project_path = std::move(request.video_project_path);
  }
  filters.owner_session_id = std::move(request.owner_session_id);
  filters.include_archived = request.include_archived;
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

Result<std::vector<std::string>> select_job_ids(SqliteConnection& db, const JobFilters& f) {
  FilterClause clause = filter_clause(f, "");
  ZARVO_TRY_ASSIGN(BorrowedStatement query_kept,
                   BorrowedStatement::borrow(db, "SELECT job_id FROM media_jobs" + clause.sql +
                                                     " ORDER BY updated_at DESC, job_id DESC LIMIT ?" +
                                                     std::to_string(clause.values.size() + 1)));
  SqliteStatement& query = *query_kept;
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

// The columns a summary reads, in a fixed order read by position: the job's,
// its current attempt's (under "a_") and the count of its artifacts.
constexpr const char* kSummaryColumns =
    "SELECT j.job_id, j.kind, j.source, j.queue_mode, j.priority, j.status, j.provider_key, j.provider_model, "
    "j.request_json, j.result_json, j.project_id, j.manuscript_path, j.video_project_path, j.owner_session_id, "
    "j.cancel_reason, j.archived_at, j.archive_reason, j.created_at, j.updated_at, j.completed_at, "
    "a.attempt_id AS a_attempt_id, a.attempt_no AS a_attempt_no, a.status AS a_status, a.last_error AS a_last_error, "
    "(SELECT COUNT(*) FROM media_job_artifacts x WHERE x.job_id = j.job_id) AS artifact_count "
    "FROM media_jobs j LEFT JOIN media_job_attempts a ON a.job_id = j.job_id AND a.attempt_no = j.current_attempt_no";

// One summary's columns in place and its texts, appended to `out`.
Status write_summary_row(std::string& out, const SqliteStatement& row) {
  MediaJobSummaryColumns c;
  ZARVO_TRY_ASSIGN(c.job_id, row.text_view(0));
  ZARVO_TRY_ASSIGN(c.kind, row.text_view(1));
  ZARVO_TRY_ASSIGN(c.source, row.text_view(2));
  ZARVO_TRY_ASSIGN(c.queue_mode, row.text_view(3));
  ZARVO_TRY_ASSIGN(c.priority, row.text_view(4));
  ZARVO_TRY_ASSIGN(c.status, row.text_view(5));
  ZARVO_TRY_ASSIGN(c.provider_key, row.text_view(6));
  ZARVO_TRY_ASSIGN(c.provider_model, row.optional_text_view(7));
  ZARVO_TRY_ASSIGN(std::string_view request_text, row.text_view(8));
  ZARVO_TRY_ASSIGN(auto result_text, row.optional_text_view(9));
  ZARVO_TRY_ASSIGN(c.project_id, row.optional_text_view(10));
  ZARVO_TRY_ASSIGN(c.manuscript_path, row.optional_text_view(11));
  ZARVO_TRY_ASSIGN(c.video_project_path, row.optional_text_view(12));
  ZARVO_TRY_ASSIGN(c.owner_session_id, row.optional_text_view(13));
  ZARVO_TRY_ASSIGN(c.cancel_reason, row.optional_text_view(14));
  ZARVO_TRY_ASSIGN(c.archived_at, row.optional_text_view(15));
  ZARVO_TRY_ASSIGN(c.archive_reason, row.optional_text_view(16));
  ZARVO_TRY_ASSIGN(c.created_at, row.text_view(17));
  ZARVO_TRY_ASSIGN(c.updated_at, row.text_view(18));
  ZARVO_TRY_ASSIGN(c.completed_at, row.optional_text_view(19));
  ZARVO_TRY_ASSIGN(auto attempt_id, row.optional_text_view(20));
  if (!attempt_id) return Error{"attempt missing for job " + std::string(c.job_id)};
  ZARVO_TRY_ASSIGN(c.attempt_no, row.integer(21));
  ZARVO_TRY_ASSIGN(c.attempt_status, row.text_view(22));
  ZARVO_TRY_ASSIGN(c.last_error, row.optional_text_view(23));
  ZARVO_TRY_ASSIGN(int64_t artifact_count, row.integer(24));

  auto request = parse_bounded_json(request_text);
  Json request_value = request.ok() ? std::move(request).value() : Json();
  // The result only speaks when the attempt has no error of its own.
  std::optional<Json> result;
  if (!c.last_error && result_text) {
    auto parsed = parse_bounded_json(*result_text);
    if (parsed.ok() && !parsed->is_null()) result = std::move(parsed).value();
  }
  MediaJobSummaryTexts texts =
      media_job_summary_texts(c.kind, c.status, request_value, result, c.last_error, artifact_count);
  write_media_job_summary(out, c, texts);
  return {};
}

}  // namespace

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
  ZARVO_TRY_ASSIGN(BorrowedStatement query_kept,
                   BorrowedStatement::borrow(*db, std::string(kSummaryColumns) + clause.sql +
                                                      " ORDER BY j.updated_at DESC, j.job_id DESC LIMIT ?" +
                                                      std::to_string(clause.values.size() + 1)));
  SqliteStatement& query = *query_kept;
  for (size_t i = 0; i < clause.values.size(); ++i) query.bind(static_cast<int>(i + 1), clause.values[i]);
  query.bind(static_cast<int>(clause.values.size() + 1), f.limit);
  // The page is written as its compact text straight from the columns: a
  // tree of every summary would be built only to be written and freed.
  std::string items = "[";
  items.reserve(static_cast<size_t>(f.limit) * 768);
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    if (items.size() > 1) items += ',';
    ZARVO_TRY_STATUS(write_summary_row(items, query));
  }
  items += ']';
  return Json{{"success", true}, {"items", prewritten_json_of_text(items)}};
}

Result<Json> get_media_job_artifacts(const AppState& state, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  ZARVO_TRY_ASSIGN(BorrowedStatement job_kept,
                   BorrowedStatement::borrow(*db, "SELECT status FROM media_jobs WHERE job_id = ?1"));
  SqliteStatement& job = *job_kept;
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
