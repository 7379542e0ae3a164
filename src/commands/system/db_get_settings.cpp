// The "db:get-settings" channel bodies.
#include "commands/system/db_get_settings.h"

#include "commands/system/settings_view.h"

namespace zarvo {

Result<Json> db_get_settings(AppState& state, const Json&) { return read_settings_view(state, false); }

Result<Json> db_get_settings_for_outside(AppState& state, const Json&) { return read_settings_view(state, true); }

}  // namespace zarvo
