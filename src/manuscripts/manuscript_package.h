// Creating a manuscript package: a folder holding "manifest.json", the text
// as its entry file "content.md", and the empty cover, image and asset lists.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// Creates the folder (with missing parents; an existing one is accepted) and
// writes the package's files, each through a temporary file and fsync. A kind
// of "post" or "richpost" (byte for byte) makes a post package, anything else
// an article. The first failed step ends it with its error text; files
// written before stay.
Status create_manuscript_package(const std::filesystem::path& folder, std::string_view content, std::string_view kind,
                                 std::string_view title);

}  // namespace zarvo
