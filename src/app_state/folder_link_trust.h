// The links a person trusted at the app folders of their spaces, as the
// settings in the data folder keep them (where no confined run writes), and
// the held root that carries its own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "helpers/held_folder.h"
#include "helpers/trusted_folder_link.h"
#include "json/json_write.h"

namespace zarvo {

// The trusted links the settings hold; a malformed entry is left out.
std::vector<TrustedFolderLink> stored_trusted_folder_links(const Json& settings);
// The settings' list replaced by `links` (the key goes when none is left).
void store_trusted_folder_links(Json& settings, const std::vector<TrustedFolderLink>& links);

// The folders no trusted link may lead into or around: the workspace base
// these settings name and the app's data folder (the command environments
// with it), each by its real path.
std::vector<std::filesystem::path> folders_kept_from_trusted_links(const Json& settings);

// The links trusted beneath the root known as `root`, with the folders they
// are kept from; none when the person trusted none there.
std::shared_ptr<const FolderLinkTrust> trusted_links_beneath(const AppState& state, const std::string& root);

// The links trusted beneath the root held at `root` noted for the roads that
// know that root by its path (standing_held_root), as the settings hold them
// now.
void note_trusted_links_at(const AppState& state, const std::filesystem::path& root);

// `root` carrying the links trusted beneath it (none when the person trusted
// none there, which costs one look at the settings), noted as above.
HeldFolder root_with_trusted_links(const AppState& state, HeldFolder root);

}  // namespace zarvo
