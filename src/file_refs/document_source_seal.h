// The seal of a document source's folder. The registry
// "knowledge/docs/sources.json" lies in the workspace, which the agent's
// commands can write, so an entry there names a folder but proves nothing
// about who chose it. When the app registers a folder (one the person picked
// in the window, or one a caller the confinement admits named), it writes
// beside the entry its "rootSeal": a tag that only this user's key makes, of
// the source's id and the folder's real path. A source's folder outside the
// workspace is read (indexed, read by the knowledge tool, pre-read for 漫步,
// attached, admitted for an outside caller) only while its seal holds for
// where the folder really lies, so an entry written in the workspace, or a
// folder on its way swapped for a link, leads nowhere the person did not
// choose.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/held_folder.h"

namespace zarvo {

struct AppState;

inline constexpr const char* kRootSealMember = "rootSeal";

// The seal of the source `source_id` over the folder whose real path is
// `real_root`; empty when none can be made.
std::string document_source_seal(std::string_view source_id, const std::filesystem::path& real_root);
bool document_source_seal_holds(const std::optional<std::string>& seal, std::string_view source_id,
                                const std::filesystem::path& real_root);

// The seals the registry in `knowledge_dir` holds, by source id (the first
// entry with an id decides); the active space's without a folder given.
std::map<std::string, std::string> load_document_source_seals(const std::filesystem::path& knowledge_dir);
std::map<std::string, std::string> load_document_source_seals(const HeldFolder& knowledge_dir);
std::map<std::string, std::string> load_document_source_seals(AppState& state);

// The real path of the folder `root` of source `source_id` when it may be
// read for the source: it lies in the workspace, or its seal in `seals`
// holds for it. None otherwise, or when nothing is there.
std::optional<std::filesystem::path> admitted_source_folder(AppState& state, std::string_view source_id,
                                                            const std::filesystem::path& root,
                                                            const std::map<std::string, std::string>& seals);
// The admitted folders of every source the store lists, by real path.
std::vector<std::filesystem::path> admitted_document_source_folders(AppState& state);

}  // namespace zarvo
