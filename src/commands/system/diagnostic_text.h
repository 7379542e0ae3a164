// Keeping diagnostic snapshots short and readable: long texts become a head
// and a tail, data URLs shrink to their header, JSON values are capped, and
// path-like strings are sampled with the place they were found. Paths are
// judged by their text alone; nothing here touches the file system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// The most path samples one collection gathers.
inline constexpr size_t kMaxPathSamples = 20;

// The trimmed text, cut to a head, "..." and a tail when longer than `limit`
// characters; a data URL becomes its header and ";chars=<count>".
std::string shorten_diagnostic_text(std::string_view text, size_t limit);

// Strings shortened, arrays cut to 16 elements and objects to their first 32
// entries (ascending keys), recursively; other values unchanged.
Json compact_diagnostic_value(const Json& value, size_t limit);

// One of "empty", "http-url", "data-url", "blob-url", "file-url",
// "windows-absolute", "windows-unc", "posix-absolute", "backslash-path",
// "relative-or-token".
std::string_view classify_path_kind(std::string_view text);

// Appends {"kind", "label", "value"} for every path-like string in `value`;
// a key naming a path, URL, file, source, asset, image or video relabels what
// lies under it. `samples` never grows past kMaxPathSamples.
void collect_path_samples(const Json& value, std::string_view label, std::vector<Json>& samples);

}  // namespace zarvo
