// The editor's tracks and view state: a track's kind from its id, the
// default view state of a track and of the stage, a stored track view state
// laid over the default, and a track record made from an id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

std::string track_kind_from_id(std::string_view id);
Json default_track_ui();
// The stored entry under `id` (when `stored` is an object holding one) over
// the default; a track that is not "audio" is never muted, solo or quieter.
Json merge_track_ui(std::string_view id, const Json& stored, std::string_view kind);
Json default_stage_state();
// The six stage keys of a stored stage document, each as stored or default.
Json stage_from_document(const Json& document);
Json track_record_from_id(std::string_view id, int64_t order, const Json& stored);

}  // namespace zarvo
