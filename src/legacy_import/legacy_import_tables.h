// The earlier product's tables as the import reads them: for each table its
// order and, per column, the select's expression, the record key it fills
// and how. The legacy names are a file format of the past, read as named.
#pragma once

#include <array>
#include <string_view>

#include "legacy_import/legacy_row_reading.h"

namespace zarvo {

// The 43 columns of the legacy "settings" table that become settings keys of
// the same names, in reading order.
const std::array<std::string_view, 43>& legacy_settings_columns();

// "spaces" into SpaceRecord; the id still to be trimmed and checked.
const LegacyTable& legacy_spaces_table();
const LegacyTable& legacy_chat_sessions_table();
const LegacyTable& legacy_chat_messages_table();
const LegacyTable& legacy_transcript_records_table();
const LegacyTable& legacy_checkpoints_table();
const LegacyTable& legacy_tool_results_table();
const LegacyTable& legacy_wander_history_table();
const LegacyTable& legacy_user_memories_table();
const LegacyTable& legacy_archive_profiles_table();
const LegacyTable& legacy_archive_samples_table();

}  // namespace zarvo
