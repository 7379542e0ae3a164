// The summary of one installed plugin, built from its index entry and its
// manifest; it never fails: a manifest that does not load fills `error`.
#pragma once

#include <string>

#include "plugins/plugin_index_records.h"

namespace zarvo {

struct AppState;

QuendaPluginSummary build_plugin_summary(const AppState& state, const std::string& plugin_id,
                                         const QuendaPluginIndexEntry& entry);

}  // namespace zarvo
