// What a manuscript package holds, as one value for the views: its manifest
// and its "bindings.json" (media, targets, published posts, sources and
// inspirations).
#pragma once

#include <filesystem>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The default bindings of a package that has none yet.
Json default_package_bindings();

// {"path", "manifest", "bindings"}: the manifest as read (null when it does
// not read), the bindings or their default. Fails when the folder holds no
// package.
Result<Json> read_manuscript_package_state(const std::filesystem::path& package_dir);

}  // namespace zarvo
