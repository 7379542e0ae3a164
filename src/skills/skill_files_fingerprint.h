// The fingerprint of a skill's files: what the user looked at when they
// switched the skill on, so that a later change of any of its files (by the
// agent's shell or another program) is seen at the next catalog load.
#pragma once

#include <string>

#include "helpers/held_folder.h"

namespace zarvo {

// SHA-256 (lower-case hex) over the listing of the skill's folder, walked
// beneath the folder held: relative paths in sorted order, each with the
// SHA-256 of its bytes; a link counts by its target text and is not
// followed. A folder that holds nothing readable has the fingerprint of an
// empty one.
std::string skill_files_fingerprint(const HeldFolder& folder);

}  // namespace zarvo
