// The runtime warm state as the diagnostics snapshot shows it: rows of
// lengths, flags and times; the prompt texts themselves are never shown.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app_state/runtime_warm_records.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

std::shared_ptr<RuntimeWarmCell> make_runtime_warm_cell();

// The warm state of the running application.
std::shared_ptr<RuntimeWarmCell> runtime_warm_cell_of(const AppState& state);

// The snapshot row of an entry: lengths, flags and times only.
Json runtime_warm_entry_to_value(const RuntimeWarmEntry& entry);

}  // namespace zarvo
