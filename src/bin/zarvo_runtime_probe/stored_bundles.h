// Finding a stored run's bundle, by session id under the output root or by
// its path, and reading it back as a plain JSON value.
#pragma once

#include <cstdint>
#include <filesystem>

#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/probe_options.h"

namespace probe {

// Bundles above this size are refused rather than read into memory.
inline constexpr uintmax_t kBundleSizeLimit = uintmax_t{64} << 20;

Result<Json> find_session_bundle(const fs::path& output_root, const BundleSelector& selector);

// Reads a JSON file of at most `limit` bytes ("failed to read bundle ..." etc.).
Result<Json> read_bundle_file(const fs::path& path, uintmax_t limit = kBundleSizeLimit);

}  // namespace probe
