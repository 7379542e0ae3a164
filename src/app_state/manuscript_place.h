// A manuscript named by the window, the model or a local program, reached
// through the manuscripts root's real folder: the folder that holds it is
// opened beneath the root with no link followed, and the manuscript itself
// is read, written, made, moved or removed relative to that folder
// (`helpers/folder_beneath.h`). A folder on the way exchanged for a link
// while the channel works leads nowhere outside.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/owned_fd.h"

namespace zarvo {

struct AppState;

struct ManuscriptPlace {
  // The manuscripts root's folder.
  OwnedFd root;
  // The folder that holds `name`, opened beneath `root`; `root` again for
  // the root itself.
  OwnedFd parent;
  // The manuscript's own name in `parent`; empty for the root itself.
  std::string name;
  // Where it lies by name (the root joined with the relative path): for
  // locks, answers and the temporary's name, never opened.
  std::filesystem::path path;
};

// The place `relative` names beneath the active space's manuscripts root,
// or the refusal the manuscripts channels answer ("Path is outside
// manuscripts root": outside, or a link on the way). With `make_parents`
// the missing folders above it are made beneath the root; without, a
// missing one is NotFound and a file in the way InvalidInput.
Result<ManuscriptPlace> open_manuscript_place(AppState& state, std::string_view relative, bool make_parents = false);

// The folder the place names, opened beneath its parent with no link
// followed; NotFound when missing, Refused when a link, InvalidInput when another file.
Result<OwnedFd> open_place_folder(const ManuscriptPlace& place);

}  // namespace zarvo
