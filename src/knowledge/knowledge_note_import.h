// Importing one note-kind knowledge entry (every kind but "youtube-video")
// into a note folder of the active workspace: "knowledge/<redbook|zhihu|
// wechat>/<note id>" with content.md, content.html, transcript.md, its media
// and meta.json; its author recorded; the change announced.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

// The duplicate answer (nothing written) or the import answer.
Result<Json> import_knowledge_note(const KnowledgeEventContext* events, AppState& state,
                                   const KnowledgeEntryIngestRequest& request);

// The source link, else the source URL, trimmed; none when both are blank.
std::optional<std::string> entry_source_url(const KnowledgeEntryIngestRequest& request);
// Several note imports under one hold of the knowledge folder: its notes'
// keys read once for the duplicate searches, each note's files written once,
// and one announcement (the store read from the folder once, then, with
// events, "knowledge:changed" once and each import's own event in order);
// the background transcriptions start after it. One answer per request, in
// order, each what `import_knowledge_note` answers for it after the ones
// before it.
std::vector<Result<Json>> import_knowledge_notes(const KnowledgeEventContext* events, AppState& state,
                                                 const std::vector<KnowledgeEntryIngestRequest>& requests);

// The title: content.title, else the first filled text field clipped to 48
// characters, else the URL's last path segment or host, else a placeholder.
std::string entry_title(const KnowledgeEntryIngestRequest& request, std::string_view kind);
// The author name: content.author, else a placeholder by kind and source.
std::string entry_author_name(const KnowledgeEntryIngestRequest& request, std::string_view kind);
// "text" for "text-note", the kind itself otherwise.
std::string note_type_for_kind(std::string_view kind);
// What the note id is made of: the first filled identifying text.
std::string note_id_seed(const KnowledgeEntryIngestRequest& request);
// The given tags (trimmed, blanks dropped), then the text's new hash tags.
std::vector<std::string> merge_entry_tags(const std::vector<std::string>& tags, std::string_view text);
// "wechat", "zhihu" or "redbook": the platform folder of a note kind.
std::string_view note_platform_folder(std::string_view kind);
// Whether the import starts a background transcription.
bool should_auto_transcribe(const std::optional<std::string>& transcript,
                            const std::optional<std::string>& video_reference,
                            const std::optional<std::string>& recorded_transcript_file,
                            const std::optional<std::string>& recorded_status, bool has_events);

}  // namespace zarvo
