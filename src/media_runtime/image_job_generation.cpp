// An image job's images: the image generation run, every finished image
// recorded as the job's artifact before the run goes on.
#include "media_runtime/image_job_generation.h"

#include "app_state/workspace.h"
#include "helpers/sqlite_statement.h"
#include "helpers/subject_rules.h"
#include "media_providers/image_generation_run.h"
#include "media_runtime/image_submit_task.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_job_writes.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// The attempts' delivery folders, in the space's .zarvo (which the agent's
// commands see read-only, yet a link may stand there): reached beneath the
// held workspace root only.
const fs::path& deliveries_inner() {
  static const fs::path inner = fs::path(".zarvo") / "media-runtime" / "image-deliveries";
  return inner;
}

// The folder of the attempts' deliveries where it is there; none when it
// is missing (or cannot be held: nothing is removed through it then).
std::optional<HeldFolder> held_deliveries(AppState& state) {
  auto root = held_workspace_root(state);
  if (!root.ok() || !root->entry(deliveries_inner())) return std::nullopt;
  auto folder = root->folder(deliveries_inner());
  if (!folder.ok()) return std::nullopt;
  return std::move(folder).value();
}

}  // namespace

Result<std::optional<HeldFolder>> image_attempt_deliveries(AppState& state, const MediaJobRecord& job) {
  if (!is_plain_folder_name(job.attempt.attempt_id)) return std::optional<HeldFolder>{};
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_workspace_folder(state, deliveries_inner() / job.attempt.attempt_id));
  return std::optional<HeldFolder>{std::move(folder)};
}

void drop_image_attempt_deliveries(AppState& state, const MediaJobRecord& job) {
  if (!is_plain_folder_name(job.attempt.attempt_id)) return;
  if (auto deliveries = held_deliveries(state)) (void)deliveries->remove(job.attempt.attempt_id);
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
  auto deliveries = held_deliveries(state);
  if (!deliveries) return;
  auto entries = deliveries->entries();
  if (!entries.ok() || entries->empty()) return;
  auto db = open_media_jobs_db(state);
  if (!db.ok()) return;
  for (const FolderEntry& entry : *entries) {
    // What cannot be read now is kept for a later start.
    auto attempt = find_attempt(**db, entry.name);
    if (!attempt.ok()) continue;
    bool wanted = false;
    if (*attempt) {
      auto stored = load_media_job_row(**db, (*attempt)->job_id);
      if (!stored.ok()) continue;
      wanted = *stored && image_attempt_may_run_again(**stored, (*attempt)->attempt_no);
    }
    if (!wanted) (void)deliveries->remove(entry.name);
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
  // A link in place of the attempt's delivery folder (or of a folder on its
  // way) fails the run with its reason: nothing is kept through it.
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> kept, image_attempt_deliveries(state, job));
  const std::string job_id = job.job.job_id;
  auto waiting = [&job_id](std::string_view words) { emit_media_job_log(job_id, words, std::nullopt); };
  ZARVO_TRY_ASSIGN(ImageRunResult run,
                   run_image_generation(state, body, persist, already_persisted, kept.value_or(HeldFolder{}),
                                        numbered_after, waiting, job_reference_gate(state, job.job.request)));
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
