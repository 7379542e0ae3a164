// The voices a user can pick and what can be done with one: the list
// (subjects' cloned voices, then the gateway's, then the built-in ones, each
// voice id once), one voice's record at the gateway, its deletion there, and
// binding a voice to a subject of the asset library.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/subject_records.h"

namespace zarvo {

Result<Json> list_voices(AppState& state, const Json& payload);
Result<Json> get_voice(AppState& state, const Json& payload);
Result<Json> delete_voice(AppState& state, const Json& payload);
Result<Json> bind_voice_to_asset(AppState& state, const Json& payload);

Result<std::vector<Json>> collect_subject_cloned_voices(AppState& state, const std::optional<std::string>& model);
std::optional<Json> subject_voice_entry(const SubjectRecord& subject, const Json& source);
bool voice_status_is_usable(const Json& voice);
std::optional<std::string> voice_display_name(const Json& voice);
std::vector<Json> extract_voice_array(const Json& value);
void append_builtin_voices(std::vector<Json>& list, std::set<std::string>& seen);
inline Json raw_answer_value(const std::string& text) { return Json{{"raw", text}}; }

}  // namespace zarvo
