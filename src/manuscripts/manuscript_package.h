// Creating a manuscript package: a folder holding "manifest.json", the text
// as its entry file "content.md", and the empty cover, image and asset lists.
#pragma once

#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// Writes the package's files beneath the folder held as `folder` (the
// caller made or claimed it), each through a temporary file beside it and a
// rename, never through a link found there. A kind of "post" or "richpost"
// (byte for byte) makes a post package, anything else an article. The first
// failed step ends it with its error text; files written before stay.
Status create_manuscript_package(const HeldFolder& folder, std::string_view content, std::string_view kind,
                                 std::string_view title);

}  // namespace zarvo
