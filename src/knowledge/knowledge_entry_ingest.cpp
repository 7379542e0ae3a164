// Dispatching an entry by its kind.
#include "knowledge/knowledge_entry_ingest.h"

#include "knowledge/knowledge_entry_kinds.h"
#include "knowledge/knowledge_note_import.h"
#include "knowledge/youtube_video_import.h"

namespace zarvo {

Result<Json> ingest_knowledge_entry(const KnowledgeEventContext* events, AppState& state,
                                    const KnowledgeEntryIngestRequest& request) {
  std::string kind = normalize_entry_kind(request.kind);
  if (kind.empty()) return Error{"knowledge entry kind 不能为空"};
  if (kind == kYoutubeVideoKind) return import_youtube_video(events, state, request);
  if (is_note_entry_kind(kind)) return import_knowledge_note(events, state, request);
  return Error{"暂不支持的 knowledge entry kind: " + kind};
}

std::vector<Result<Json>> ingest_knowledge_entries(const KnowledgeEventContext* events, AppState& state,
                                                   const std::vector<KnowledgeEntryIngestRequest>& requests) {
  std::vector<Result<Json>> answers;
  answers.reserve(requests.size());
  std::vector<KnowledgeEntryIngestRequest> notes;
  auto import_notes = [&] {
    for (Result<Json>& answer : import_knowledge_notes(events, state, notes)) answers.push_back(std::move(answer));
    notes.clear();
  };
  for (const KnowledgeEntryIngestRequest& request : requests) {
    if (is_note_entry_kind(normalize_entry_kind(request.kind))) {
      notes.push_back(request);
      continue;
    }
    import_notes();
    answers.push_back(ingest_knowledge_entry(events, state, request));
  }
  import_notes();
  return answers;
}

}  // namespace zarvo
