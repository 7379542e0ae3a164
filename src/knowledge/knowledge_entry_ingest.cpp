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

}  // namespace zarvo
