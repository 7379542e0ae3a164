// The voice object of a subject: the flat keys of its latest binding and one
// voice mapping entry per target TTS model under "voiceMappings"; how a
// binding is merged in, how a failed clone is recorded, which voice id serves
// a TTS model, and how the target TTS model of a clone is named.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "records/subject_records.h"
#include "subjects/subject_library.h"

namespace zarvo {

struct AppState;

// Trimmed, ASCII letters lower-cased.
std::string lowercase_trimmed(std::string_view text);
// "minimax" in it, or it begins with "speech-" / "speech_" (trimmed, lower-cased).
bool is_minimax_model(std::string_view model);
// The first non-blank text of "targetTtsModel", "target_tts_model", "ttsModel", "tts_model", "model".
std::optional<std::string> pick_target_tts_model(const Json& object);

bool voice_matches_target_model(const Json& object, std::string_view model);
std::optional<std::string> subject_voice_id_for_model(const SubjectRecord& subject, std::string_view model);

// Merges the binding into the subject's voice (an entry under its lower-cased
// target model when it names one; "lastError" removed); an id that names no
// subject changes nothing. Catalog files first, then the store.
Status update_subject_voice_binding(AppState& state, std::string_view owner_id, const Json& binding);
// "status" "failed", "lastError", no flat voice id; the mappings stay.
Status mark_subject_voice_clone_failed(AppState& state, std::string_view owner_id, std::string_view error);
// The same two, by a caller that holds the library's lock already.
Status update_subject_voice_binding(AppState& state, std::string_view owner_id, const Json& binding,
                                    const SubjectLibraryHeld& held);
Status mark_subject_voice_clone_failed(AppState& state, std::string_view owner_id, std::string_view error,
                                       const SubjectLibraryHeld& held);

std::string derive_target_tts_model(std::string_view clone_model, std::string_view fallback_model);
std::string resolve_clone_target_tts_model(const Json& request, std::string_view clone_model,
                                           std::string_view configured_tts_model);

}  // namespace zarvo
