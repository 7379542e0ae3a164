// The work item, content archive and YouTube note channels: payload values
// in, one operation each, its answer out.
#include "commands/workspace_data/workspace_data_channels.h"

#include <optional>
#include <string>

#include "app_state/store_save.h"
#include "app_state/store_undo.h"
#include "records/archive_records.h"
#include "records/work_item_records.h"
#include "events/event_sink.h"
#include "helpers/request_payload.h"
#include "knowledge/youtube_note_ingest.h"
#include "workspace/archive_profiles.h"
#include "workspace/archive_samples.h"
#include "workspace/work_items.h"

namespace zarvo {

namespace {

// The `id` of an object payload, non-blank and trimmed; the empty text otherwise.
struct IdRequest {
  std::optional<std::string> id;
  static constexpr std::string_view record_name = "IdRequest";
  template <class Self = IdRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id)};
  }
};

struct WorkUpdatePayload {
  std::optional<std::string> id;
  std::optional<std::string> status;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> summary;
  static constexpr std::string_view record_name = "WorkUpdatePayload";
  template <class Self = WorkUpdatePayload>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id), field("status", &Self::status), field("title", &Self::title),
                      field("description", &Self::description), field("summary", &Self::summary)};
  }
};

std::string payload_id(const Json& payload) { return read_lenient_payload<IdRequest>(payload).id.value_or(""); }

// The deletes and the sample listing take the id as the payload itself.
std::string payload_self_id(const Json& payload) { return json_self_text(payload).value_or(""); }

}  // namespace

Result<Json> work_get(AppState& state, const Json& payload) { return get_work_item(state, payload_id(payload)); }

Result<Json> work_list(AppState& state, const Json&) {
  // A folder that cannot be read leaves the list as the store holds it.
  (void)seed_work_items_from_workspace(state);
  return list_work_items(state);
}

Result<Json> work_ready(AppState& state, const Json&) { return list_ready_work_items(state); }

Result<Json> work_update(AppState& state, const Json& payload) {
  auto read = read_lenient_payload<WorkUpdatePayload>(payload);
  WorkItemUpdateRequest request;
  request.id = read.id.value_or("");
  request.title = std::move(read.title);
  request.description = std::move(read.description);
  request.summary = std::move(read.summary);
  request.status = std::move(read.status);
  std::optional<WorkItemRecord> before = copy_held_record<WorkItemRecord>(state, request.id);
  ZARVO_TRY_ASSIGN(Json answer, update_work_item(state, request));
  ZARVO_TRY_STATUS(saved_or_put_back(state, before));
  return answer;
}

Result<Json> archives_list(AppState& state, const Json&) { return list_archive_profiles(state); }

Result<Json> archives_create(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(ArchiveProfileRecord profile, create_archive_profile(state, payload));
  ZARVO_TRY_STATUS(saved_or_undone(state, [&](AppStore& store) {
    return erase_made_record<ArchiveProfileRecord>(store, profile.id);
  }));
  return record_to_value(profile);
}

Result<Json> archives_update(AppState& state, const Json& payload) {
  std::optional<ArchiveProfileRecord> before = copy_held_record<ArchiveProfileRecord>(state, payload_id(payload));
  ZARVO_TRY_ASSIGN(Json answer, update_archive_profile(state, payload_id(payload), payload));
  ZARVO_TRY_STATUS(saved_or_put_back(state, before));
  return answer;
}

Result<Json> archives_delete(AppState& state, const Json& payload) {
  return delete_archive_profile(state, payload_self_id(payload));
}

Result<Json> archives_samples_list(AppState& state, const Json& payload) {
  return list_archive_samples(state, payload_self_id(payload));
}

Result<Json> archives_samples_create(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(ArchiveSampleRecord sample, create_archive_sample(state, payload));
  ZARVO_TRY_STATUS(saved_or_undone(state, [&](AppStore& store) {
    return erase_made_record<ArchiveSampleRecord>(store, sample.id);
  }));
  // The store lock is released by now; a view listing the profile's samples
  // reads them again on this event.
  emit_event("archives:sample-created", Json{{"profileId", sample.profile_id}});
  return record_to_value(sample);
}

Result<Json> archives_samples_update(AppState& state, const Json& payload) {
  std::optional<ArchiveSampleRecord> before = copy_held_record<ArchiveSampleRecord>(state, payload_id(payload));
  ZARVO_TRY_ASSIGN(Json answer, update_archive_sample(state, payload_id(payload), payload));
  ZARVO_TRY_STATUS(saved_or_put_back(state, before));
  return answer;
}

Result<Json> archives_samples_delete(AppState& state, const Json& payload) {
  return delete_archive_sample(state, payload_self_id(payload));
}

Result<Json> youtube_save_note(AppState& state, const Json& payload) {
  auto read = read_strict_payload<YoutubeSavePayload>(payload);
  if (!read.ok()) return Error{"YouTube note payload 无效: " + read.error()};
  return save_youtube_note(state, read.value());
}

}  // namespace zarvo
