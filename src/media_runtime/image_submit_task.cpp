// The image-submit task and the recording of each finished image.
#include "media_runtime/image_submit_task.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "media/media_catalog.h"
#include "media_runtime/image_job_generation.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_job_transitions.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_lease_recovery.h"
#include "media_runtime/unwritten_moves.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

namespace {

constexpr const char* kCancelledMidway = "User requested cancellation";

bool cancel_asked(std::string_view status) {
  return status == kMediaJobCancelRequested || status == kMediaJobCancelled;
}

// The job's status as stored now; none when the job is gone.
Result<std::optional<std::string>> current_status(SqliteConnection& db, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(BorrowedStatement query_kept,
                   BorrowedStatement::borrow(db, "SELECT status FROM media_jobs WHERE job_id = ?1"));
  SqliteStatement& query = *query_kept;
  query.bind(1, job_id);
  ZARVO_TRY_ASSIGN(bool row, query.step());
  if (!row) return std::optional<std::string>{};
  ZARVO_TRY_ASSIGN(std::string status, query.text("status"));
  return std::optional<std::string>{status};
}

Json asset_json(const MediaAssetRecord& asset) { return record_to_value(asset); }

// The pictures a run of the job starts from: those it counts as the job's
// already (not asked for again), oldest first as their asset JSON, and the
// number of pictures of the job's earlier rounds its names go on after.
struct EarlierPictures {
  std::vector<Json> kept;
  uint64_t numbered_after = 0;
};

// This attempt's pictures (a run a restart cut off) count as the job's. So
// do the pictures of the job's earlier attempts while the job never
// completed (a run cancelled or failed part way, then retried): the retry
// asks only for those the job lacks. A job that completed and was asked
// again makes a new round of its pictures, named after the earlier ones.
Result<EarlierPictures> earlier_pictures(SqliteConnection& db, const MediaJobRecord& job) {
  ZARVO_TRY_ASSIGN(BorrowedStatement completed_kept,
                   BorrowedStatement::borrow(db,
                                             "SELECT COUNT(*) AS n FROM media_job_events WHERE job_id = ?1 AND "
                                             "attempt_id <> ?2 AND event_type = 'completed'"));
  SqliteStatement& completed = *completed_kept;
  completed.bind(1, job.job.job_id).bind(2, job.attempt.attempt_id);
  ZARVO_TRY_ASSIGN(bool counted, completed.step());
  int64_t completed_before = 0;
  if (counted) {
    ZARVO_TRY_ASSIGN(completed_before, completed.integer("n"));
  }
  completed.reset();
  ZARVO_TRY_ASSIGN(
      BorrowedStatement query_kept,
      BorrowedStatement::borrow(db,
                                "SELECT attempt_id, payload_json FROM media_job_events WHERE job_id = ?1 AND "
                                "event_type = 'artifact_persisted' ORDER BY created_at ASC, event_id ASC"));
  SqliteStatement& query = *query_kept;
  query.bind(1, job.job.job_id);
  EarlierPictures out;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string attempt, query.text("attempt_id"));
    if (completed_before > 0 && attempt != job.attempt.attempt_id) {
      ++out.numbered_after;
      continue;
    }
    ZARVO_TRY_ASSIGN(auto text, query.optional_text("payload_json"));
    auto payload = parse_json_column(text);
    if (payload && payload->is_object() && payload->contains("asset")) out.kept.push_back((*payload)["asset"]);
  }
  return out;
}

// Every picture of the run is recorded by now: a cancel asked for since the
// last one came too late and the job completes with them, never ending
// cancelled while it holds them. (One that came before a picture stopped the
// run there.)
Status complete_image_job(AppState& state, const MediaJobRecord& claimed, const std::vector<Json>& earlier,
                          const GeneratedJobImages& images) {
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, claimed.job.job_id));
  if (!loaded || loaded->job.status == kMediaJobCancelled) return {};
  Json assets = Json::array();
  for (const auto& asset : earlier) assets.push_back(asset);
  for (const auto& asset : images.assets) assets.push_back(asset_json(asset));
  int64_t n = static_cast<int64_t>(assets.size());
  Json progress{{"completedImages", n}, {"expectedImages", n}};
  Json result{{"assets", assets}, {"progress", progress}};
  ZARVO_TRY_STATUS(complete_media_job(*db, *loaded, result, "Image generation completed", progress));
  db.reset();
  emit_media_job_updated(state, claimed.job.job_id);
  return {};
}

// Whether the job may run this attempt again, so what was delivered to it is
// still wanted: requeued for a retry, or still held in a working state
// because the move that ends this run could not be written (the next start
// takes its lease back and runs it again). Not once the job has ended, is
// being cancelled, runs another attempt or is gone; kept too when the job
// cannot be read now.
bool attempt_may_run_again(AppState& state, const MediaJobRecord& claimed) {
  auto db = open_media_jobs_db(state);
  if (!db.ok()) return true;
  auto loaded = load_media_job_row(**db, claimed.job.job_id);
  if (!loaded.ok()) return true;
  return *loaded && image_attempt_may_run_again(**loaded, claimed.attempt.attempt_no);
}

// The job's next state after its run failed: cancelled when asked, failed
// with what was recorded, else the retry decision. Whether it was written.
Status move_failed_image_job(AppState& state, const MediaJobRecord& claimed, const std::string& error, ErrorKind kind) {
  int64_t persisted = 0;
  std::optional<std::string> status;
  if (auto db = open_media_jobs_db(state); db.ok()) {
    if (auto count = count_media_job_artifacts(**db, claimed.job.job_id); count.ok()) persisted = *count;
    if (auto now = current_status(**db, claimed.job.job_id); now.ok()) status = *now;
  }
  if (status && cancel_asked(*status)) {
    if (*status == kMediaJobCancelRequested)
      return mark_media_job_cancelled(state, claimed.job.job_id, kCancelledMidway);
    return {};
  }
  if (persisted > 0)
    return mark_media_job_failed(state, claimed.job.job_id, error,
                                 Json{{"error", error}, {"partial", true}, {"completedImages", persisted}});
  return retry_or_fail_media_task(state, claimed.job.job_id, "image-submit", error, std::nullopt, kind);
}

// The picture's artifact, its "artifact_persisted" event, the "persisting"
// step and the running result, in one write.
Status record_image_artifact(AppState& state, const MediaJobRecord& job, const MediaJobRecord& loaded,
                             const MediaAssetRecord& asset, uint64_t position, uint64_t planned) {
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  Json value = asset_json(asset);
  Json payload{{"completedImages", position}, {"expectedImages", planned}, {"asset", value}};
  std::string message = "Image " + std::to_string(position) + "/" + std::to_string(planned) + " persisted";
  return sqlite_in_transaction(*db, [&]() -> Status {
    ZARVO_TRY_STATUS(insert_media_job_artifact(*db, job.job.job_id,
                                               {.kind = "media",
                                                .relative_path = asset.relative_path,
                                                .absolute_path = asset.absolute_path,
                                                .mime_type = asset.mime_type,
                                                .preview_url = asset.preview_url,
                                                .metadata = value}));
    ZARVO_TRY_STATUS(step_media_job(*db, loaded,
                                    {.status = std::string(kMediaJobPersisting),
                                     .provider_task_id = loaded.attempt.provider_task_id,
                                     .provider_status_url = loaded.attempt.provider_status_url,
                                     .next_poll_at = loaded.attempt.next_poll_at,
                                     .response = loaded.attempt.response,
                                     .last_error = std::nullopt,
                                     .release_lease = false}));
    ZARVO_TRY_STATUS(
        insert_media_job_event(*db, job.job.job_id, loaded.attempt.attempt_id, "artifact_persisted", message, payload));
    ZARVO_TRY_ASSIGN(auto rows, list_media_job_artifacts(*db, job.job.job_id));
    Json views = Json::array();
    for (const auto& row : rows) views.push_back(media_job_artifact_view(row));
    return set_media_job_result(*db, job.job.job_id,
                                Json{{"assets", views},
                                     {"progress", {{"completedImages", position}, {"expectedImages", planned}}},
                                     {"lastCompletedAsset", value}},
                                false);
  });
}

// The picture's record in the media library, unless a record of its id is
// there already (handed over again by a run of the job cut off after this
// step), and on the disk, the library's catalog too, before this answers.
Status put_in_library(AppState& state, const MediaAssetRecord& asset) {
  auto added = change_store(state, [&](AppStore& store) -> StoreChange<bool> {
    auto& list = store_list<MediaAssetRecord>(store);
    if (std::any_of(list.begin(), list.end(), [&](const MediaAssetRecord& held) { return held.id == asset.id; }))
      return {false, false};
    list.push_back(asset);
    return {true, true};
  });
  if (!added.ok()) return std::move(added).take_error();
  ZARVO_TRY_STATUS(write_media_catalog(state));
  return wait_for_store_saved(state, kTypedChangeSaveLimit);
}

// The record of this id taken out of the media library again, as far as
// that can be done.
void take_out_of_library(AppState& state, const std::string& id) {
  auto removed = change_store(state, [&](AppStore& store) -> StoreChange<bool> {
    bool gone = std::erase_if(store_list<MediaAssetRecord>(store),
                              [&](const MediaAssetRecord& held) { return held.id == id; }) > 0;
    return {gone, gone};
  });
  if (removed.ok() && *removed) (void)write_media_catalog(state);
}

}  // namespace

Status persist_image_artifact(AppState& state, const MediaJobRecord& job, const MediaAssetRecord& asset,
                              uint64_t position, uint64_t planned) {
  std::optional<MediaJobRecord> loaded;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(loaded, load_media_job_row(*db, job.job.job_id));
  }
  if (!loaded) return {};
  // Nothing is recorded for a job the user cancelled meanwhile, and the
  // generation stops here.
  if (cancel_asked(loaded->job.status)) return Error{"media job cancelled"};
  // The library holds the picture, on the disk, before its job records it:
  // a kill in between leaves the job to run this picture again, and that
  // run hands the same record over, which is found in the library then.
  Status recorded = put_in_library(state, asset);
  if (recorded.ok()) recorded = record_image_artifact(state, job, *loaded, asset, position, planned);
  if (!recorded.ok()) {
    // A picture its job could not record is not left in the library (its
    // file goes too); the job's next run of it puts it back.
    take_out_of_library(state, asset.id);
    return recorded;
  }
  emit_media_job_updated(state, job.job.job_id);
  return {};
}

void run_image_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job) {
  Json request = job.job.request;
  if (request.is_object()) {
    request["runtimeBypass"] = true;
    request["source"] = job.job.source;
  }
  EarlierPictures before;
  if (auto db = open_media_jobs_db(state); db.ok())
    if (auto found = earlier_pictures(**db, job); found.ok()) before = std::move(found).value();
  const std::vector<Json>& earlier = before.kept;
  auto images = generate_images_for_job(state, request, job, earlier.size(), before.numbered_after);
  Status done = images.ok() ? complete_image_job(state, job, earlier, *images)
                            : Status(Error{images.error(), images.error_kind()});
  if (!done.ok()) {
    const std::string error = done.error();
    const ErrorKind kind = done.error_kind();
    emit_media_job_log(job.job.job_id, "image worker failed: " + error, std::nullopt);
    // A move the disk did not take is tried again by the runtime loop, and
    // what was delivered goes once the job has moved past this attempt.
    if (!move_failed_image_job(state, job, error, kind).ok())
      keep_unwritten_move(*slots, job, [&state, job, error, kind]() -> Status {
        ZARVO_TRY_STATUS(move_failed_image_job(state, job, error, kind));
        if (!attempt_may_run_again(state, job)) drop_image_attempt_deliveries(state, job);
        return {};
      });
  }
  // An attempt that may run again keeps what was delivered to it for that run.
  if (!attempt_may_run_again(state, job)) drop_image_attempt_deliveries(state, job);
  release_media_runtime_slot(*slots, job, "image-submit");
}

}  // namespace zarvo
