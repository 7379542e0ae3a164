// The YouTube note save through the knowledge entry import.
#include "knowledge/youtube_note_ingest.h"

#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_entry_kinds.h"
#include "knowledge/knowledge_ingest_helpers.h"

namespace zarvo {

Result<Json> save_youtube_note(AppState& state, const YoutubeSavePayload& payload) {
  KnowledgeEntryIngestRequest request;
  request.kind = std::string(kYoutubeVideoKind);
  request.source.app_id = "zarvo";
  request.source.external_id = payload.video_id;
  request.source.source_link = payload.video_url;
  request.source.source_url = payload.video_url;
  request.source.source_domain = source_url_host(payload.video_url);
  request.content.title = payload.title;
  request.content.description = payload.description;
  request.assets.thumbnail_url = payload.thumbnail_url;
  request.options.allow_update = true;
  ZARVO_TRY_ASSIGN(Json answer, ingest_knowledge_entry(&kKnowledgeEventsToFrontEnd, state, request));
  auto is_true = [&](const char* key) { return answer.contains(key) && answer[key] == true; };
  const bool duplicate = is_true("duplicate");
  return Json{{"success", is_true("success")},
              {"duplicate", duplicate},
              {"migrated", duplicate},
              {"noteId", answer.contains("entryId") ? answer["entryId"] : Json(nullptr)}};
}

}  // namespace zarvo
