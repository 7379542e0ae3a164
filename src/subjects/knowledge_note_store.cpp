// The knowledge notes' store steps.
#include "subjects/knowledge_note_store.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "records/knowledge_records.h"

namespace zarvo {

Result<std::vector<TranscriptionCandidate>> list_pending_transcription_candidates(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::vector<TranscriptionCandidate> out;
    for (const KnowledgeNoteRecord& note : store_list<KnowledgeNoteRecord>(store)) {
      if (!note.folder_path) continue;
      if (note.transcript && !is_blank(*note.transcript)) continue;
      const std::optional<std::string>& source = note.video ? note.video : note.video_url;
      if (!source || is_blank(*source)) continue;
      out.push_back({note.id, note.title, *source, *note.folder_path, note.transcription_status});
    }
    return out;
  });
}

Result<Json> remove_knowledge_note_record(AppState& state, const std::string& note_id) {
  size_t removed = 0;
  bool ok = edit_store(state, [&](AppStore& store) {
    auto& notes = store_list<KnowledgeNoteRecord>(store);
    size_t before = notes.size();
    std::erase_if(notes, [&](const KnowledgeNoteRecord& note) { return note.id == note_id; });
    removed = before - notes.size();
    return removed > 0;
  });
  if (!ok) return Error{kStoreLockBroken};
  if (removed == 0) return Json{{"success", false}, {"error", "笔记不存在"}};
  return Json{{"success", true}, {"legacyFallback", true}};
}

}  // namespace zarvo
