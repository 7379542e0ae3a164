// Reading the visual indexing and document parser settings, fresh on every
// use, with their defaults and bounds; the visual model's endpoint, key and
// model come from the "visualIndex" route when it resolves.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "document_parse/visual_index_settings_record.h"
#include "json/json_write.h"

namespace zarvo {

// Fails only when the settings cannot be read ("状态锁已损坏").
Result<VisualIndexSettings> load_visual_index_settings(AppState& state);
Result<DocumentParserSettings> load_parser_settings(AppState& state);

// The same over a settings object (not an object: every default). `routed`
// is the settings with the official session written in, over which the
// route is resolved.
VisualIndexSettings visual_index_settings_from(const Json& settings, const Json& routed);
DocumentParserSettings parser_settings_from(const Json& settings);

}  // namespace zarvo
