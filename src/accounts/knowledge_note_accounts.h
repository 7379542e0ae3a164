// A knowledge note's transcription carried back to the imported posts it
// belongs to: every post of every account that matches the note (by its id,
// its "knowledge-" suffix, its external id, dedupe key, source and video
// addresses, each also in its file-name form) gets the transcript or the
// failure, and each touched account's learning moves on.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// {"success", "accountsUpdated", "postsUpdated", "refreshedAccounts"}.
Result<Json> sync_knowledge_note_to_accounts(AppState& state, const std::string& note_id, const Json& note,
                                             const std::optional<std::string>& transcript,
                                             const std::optional<std::string>& error);

// Adds the trimmed text and its sanitize_file_name form; a blank adds nothing.
void add_note_match_key(std::set<std::string>& keys, const std::string& text);

// The keys of a note: its id, the id without "knowledge-", and the string
// values of "externalId", "dedupeKey", "sourceUrl", "sourceLink", "videoUrl".
std::set<std::string> note_match_keys(const std::string& note_id, const Json& note);

// Whether a stored post belongs to the note.
bool post_matches_note(const Json& post, const std::set<std::string>& keys);

}  // namespace zarvo
