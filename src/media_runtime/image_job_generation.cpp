// An image job's images: the image generation run, every finished image
// recorded as the job's artifact before the run goes on.
#include "media_runtime/image_job_generation.h"

#include <system_error>

#include "helpers/folder_files.h"
#include "helpers/sqlite_statement.h"
#include "helpers/subject_rules.h"
#include "media_providers/image_generation_run.h"
#include "media_runtime/image_submit_task.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"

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

bool image_attempt_may_run_again(const MediaJobRecord& stored, int64_t attempt_no) {
  if (stored.job.current_attempt_no != attempt_no) return false;
  return stored.job.status == kMediaJobQueued || is_worked_on_media_job_status(stored.job.status);
}

namespace {

struct AttemptOfJob {
  std::string job_id;
  int64_t attempt_no = 0;
};

// The job and number of the attempt with this id; none when no attempt has it.
Result<std::optional<AttemptOfJob>> find_attempt(SqliteConnection& db, const std::string& attempt_id) {
  ZARVO_TRY_ASSIGN(
      BorrowedStatement query_kept,
      BorrowedStatement::borrow(db, "SELECT job_id, attempt_no FROM media_job_attempts WHERE attempt_id = ?1"));
  SqliteStatement& query = *query_kept;
  query.bind(1, attempt_id);
  ZARVO_TRY_ASSIGN(bool row, query.step());
  if (!row) return std::optional<AttemptOfJob>{};
  AttemptOfJob found;
  ZARVO_TRY_ASSIGN(found.job_id, query.text("job_id"));
  ZARVO_TRY_ASSIGN(found.attempt_no, query.integer("attempt_no"));
  return std::optional<AttemptOfJob>{std::move(found)};
}

}  // namespace

void drop_ended_image_deliveries(AppState& state) {
  auto dir = media_runtime_dir(state);
  if (!dir.ok()) return;
  auto entries = list_folder_entries(*dir / "image-deliveries");
  if (entries.empty()) return;
  auto db = open_media_jobs_db(state);
  if (!db.ok()) return;
  for (const auto& entry : entries) {
    // What cannot be read now is kept for a later start.
    auto attempt = find_attempt(**db, entry.path().filename().string());
    if (!attempt.ok()) continue;
    bool wanted = false;
    if (*attempt) {
      auto stored = load_media_job_row(**db, (*attempt)->job_id);
      if (!stored.ok()) continue;
      wanted = *stored && image_attempt_may_run_again(**stored, (*attempt)->attempt_no);
    }
    std::error_code ec;
    if (!wanted) std::filesystem::remove_all(entry.path(), ec);
  }
}

Result<GeneratedJobImages> generate_images_for_job(AppState& state, const Json& request, const MediaJobRecord& job,
                                                   uint64_t already_persisted, uint64_t numbered_after) {
  Json body = request;
  // The job's chosen model is the request's unless the request names one.
  if (body.is_object() && job.job.provider_model && !body.contains("model")) body["model"] = *job.job.provider_model;
  auto persist = [&](const MediaAssetRecord& record, uint64_t number, uint64_t count) -> Status {
    return persist_image_artifact(state, job, record, number, count);
  };
  ZARVO_TRY_ASSIGN(ImageRunResult run,
                   run_image_generation(state, body, persist, already_persisted,
                                        image_attempt_deliveries(state, job).value_or(""), numbered_after));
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
