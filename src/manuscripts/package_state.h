// What a manuscript package holds, as one value for the views. A package
// folder (one holding a regular "manifest.json") gets the full form: its
// manifest view, bindings, asset, cover and image lists, the timeline summary,
// the scene document, the editor project and stage view state, the companion
// files, the rich-post keys and, for a video package, its video project.
// Any other path gets the summary form of its manifest and bindings.
#pragma once

#include <filesystem>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "manuscripts/richpost_entries.h"

namespace zarvo {

// The default bindings of a package that has none yet.
Json default_package_bindings();

// Fails only when an audio package's editor project cannot be loaded, or a
// link stands in place of a package's editor project. A
// caller that has just written the rich-post page plan hands it in, and the
// file is not read back; with it, the page files it saw, by the plan's page
// positions (an empty path: not seen).
Result<Json> read_manuscript_package_state(const std::filesystem::path& package_dir, const Json* written_plan = nullptr,
                                           const std::vector<RichpostSeenPageFile>* seen_pages = nullptr);

}  // namespace zarvo
