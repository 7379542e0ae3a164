// How a document source is named where a person or the model reads it. A
// source registered through a folder dialog is stored as "<folder> · <space
// id>" (the stored name stays so); read, the space goes by its name.
#pragma once

#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/space_record.h"

namespace zarvo {

// "notes-folder · default" → "notes-folder · 默认空间"; a name that ends in no
// known space's id, or whose space has no name, as it is.
std::string shown_source_name(const std::vector<SpaceRecord>& spaces, const std::string& name);
// The same with the store's spaces.
Result<std::string> shown_source_name(AppState& state, const std::string& name);
// A copy of the store's spaces, for naming many sources.
Result<std::vector<SpaceRecord>> store_spaces(AppState& state);

}  // namespace zarvo
